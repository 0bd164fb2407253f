#pragma once
// The system clipboard as the game sees it.

#include <string>

namespace bs::net {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};

}  // namespace bs::net
