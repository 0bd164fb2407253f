#pragma once
// A short message at the bottom centre of the screen.

#include <string>

namespace bs::net {

class Toast {
public:
    virtual ~Toast() = default;
    /// Shows `text` for `seconds` (two by default), replacing any shown toast.
    virtual void show(const std::string& text, float seconds = 2.0f) = 0;
};

}  // namespace bs::net
