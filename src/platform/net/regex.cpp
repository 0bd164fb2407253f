// Compiles patterns with PCRE2's 8-bit API and tests text against them; the width macro has to
// precede pcre2.h, which picks its function names from it. The compiled code is held by a
// shared_ptr, whose last owner frees it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/net/regex.h"

#include <pcre2.h>

namespace bs::net {

struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

std::optional<Regex> Regex::compile(std::string_view pattern, std::string* error) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF, &errorCode, &errorOffset, nullptr);
    if (!code) {
        if (error) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(errorCode, buffer, sizeof buffer);
            *error = std::string(reinterpret_cast<char*>(buffer)) + " at offset " +
                     std::to_string(errorOffset);
        }
        return std::nullopt;
    }
    auto c = std::make_shared<Code>();
    c->code = code;
    return Regex(std::move(c));
}

bool Regex::matches(std::string_view text) const {
    // Match data is the scratch space of one match; making it per call leaves the shared compiled
    // code read-only, so threads can match at once.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    if (!data) return false;
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                         data, nullptr);
    pcre2_match_data_free(data);
    // Negative covers both no match and errors such as invalid UTF-8 in `text`.
    return rc >= 0;
}

}  // namespace bs::net
