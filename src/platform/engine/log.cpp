/*
 * Sends each log line either to the innermost live capture or to spdlog, not to both. Captures
 * form a linked stack: gTop points at the newest and outer_ at the one it covers, so construction
 * pushes and destruction unlinks. gMutex guards that chain, while each capture's own mutex guards
 * its lines.
 */
#include "platform/engine/log.h"

#include <spdlog/spdlog.h>

namespace bs::log {

namespace {
std::mutex gMutex;
ScopedCapture* gTop = nullptr;
}  // namespace

void write(Level level, std::string_view label, std::string_view value) {
    {
        // Held through add(), so a capture's destructor, which needs the same mutex, can't finish
        // while a line is being stored in it. The lock order is gMutex first, then the capture's
        // mutex_.
        std::lock_guard<std::mutex> lock(gMutex);
        if (gTop) {
            gTop->add({level, std::string(label), std::string(value)});
            return;
        }
    }
    switch (level) {
        case Level::Info: spdlog::info("{}: {}", label, value); break;
        case Level::Warn: spdlog::warn("{}: {}", label, value); break;
        case Level::Error: spdlog::error("{}: {}", label, value); break;
    }
}

ScopedCapture::ScopedCapture() {
    std::lock_guard<std::mutex> lock(gMutex);
    outer_ = gTop;
    gTop = this;
}

ScopedCapture::~ScopedCapture() {
    std::lock_guard<std::mutex> lock(gMutex);
    // Captures nest; one ended out of order still unlinks itself.
    if (gTop == this) {
        gTop = outer_;
        return;
    }
    // With A outermost, then B, then C on top, ending B first makes C's outer_ point at A.
    for (ScopedCapture* c = gTop; c; c = c->outer_)
        if (c->outer_ == this) {
            c->outer_ = outer_;
            return;
        }
}

void ScopedCapture::add(Line l) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(l));
}

std::vector<Line> ScopedCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int ScopedCapture::count(Level level, std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& l : lines_)
        if (l.level == level &&
            (text.empty() || l.label.find(text) != std::string::npos || l.value.find(text) != std::string::npos))
            ++n;
    return n;
}

bool ScopedCapture::contains(std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& l : lines_)
        if (l.label.find(text) != std::string::npos || l.value.find(text) != std::string::npos) return true;
    return false;
}

void ScopedCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace bs::log
