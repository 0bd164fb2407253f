#pragma once
// Toast of a run without a window: shows nothing, remembers the last text so
// tests and the headless player can read it.

#include "platform/net/toast.h"

namespace bs::net {

class HeadlessToast final : public Toast {
public:
    void show(const std::string& text, float seconds = 2.0f) override {
        last_ = text;
        seconds_ = seconds;
        ++count_;
    }
    const std::string& lastText() const { return last_; }
    float lastSeconds() const { return seconds_; }
    int shownCount() const { return count_; }

private:
    std::string last_;
    float seconds_ = 0;
    int count_ = 0;
};

}  // namespace bs::net
