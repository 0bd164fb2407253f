#pragma once
// Clipboard of a run without a window: keeps the text in memory only.

#include "platform/net/clipboard.h"

namespace bs::net {

class HeadlessClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override { text_ = text; }
    std::string text() const override { return text_; }

private:
    std::string text_;
};

}  // namespace bs::net
