#pragma once
// The debug log: one line per event of interest, a fixed label and a value.
// Never log a password or a token. Tests silence and inspect it with
// ScopedCapture.

#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace bs::log {

enum class Level { Info, Warn, Error };

void write(Level level, std::string_view label, std::string_view value);

inline void info(std::string_view label, std::string_view value = {}) { write(Level::Info, label, value); }
inline void warn(std::string_view label, std::string_view value = {}) { write(Level::Warn, label, value); }
inline void error(std::string_view label, std::string_view value = {}) { write(Level::Error, label, value); }

template <class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
void info(std::string_view label, V v) {
    if constexpr (std::is_same_v<V, bool>) write(Level::Info, label, v ? "true" : "false");
    else write(Level::Info, label, std::to_string(v));
}
template <class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
void warn(std::string_view label, V v) {
    if constexpr (std::is_same_v<V, bool>) write(Level::Warn, label, v ? "true" : "false");
    else write(Level::Warn, label, std::to_string(v));
}
template <class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
void error(std::string_view label, V v) {
    if constexpr (std::is_same_v<V, bool>) write(Level::Error, label, v ? "true" : "false");
    else write(Level::Error, label, std::to_string(v));
}

struct Line {
    Level level;
    std::string label;
    std::string value;
};

/// While alive, log lines are kept here instead of printed (the innermost capture wins).
/// Thread-safe.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    std::vector<Line> lines() const;
    /// Lines at `level` whose label or value contains `text`.
    int count(Level level, std::string_view text = {}) const;
    bool contains(std::string_view text) const;
    void clear();

    /// Engine use.
    void add(Line l);

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    ScopedCapture* outer_;
};

}  // namespace bs::log
