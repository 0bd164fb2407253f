#pragma once
// Regular expressions (PCRE2, UTF-8). Compiled once, matched from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bs::net {

class Regex {
public:
    /// Compiles `pattern`; nullopt (with `error` filled when given) when the
    /// pattern is malformed.
    static std::optional<Regex> compile(std::string_view pattern, std::string* error = nullptr);

    /// True when the pattern matches somewhere in `text` (anchor it with ^…$
    /// to test the whole text). A match that hits PCRE2's limits counts as no match.
    bool matches(std::string_view text) const;

    Regex(Regex&&) noexcept = default;
    Regex& operator=(Regex&&) noexcept = default;

private:
    struct Code;
    explicit Regex(std::shared_ptr<Code> code) : code_(std::move(code)) {}
    std::shared_ptr<Code> code_;
};

}  // namespace bs::net
