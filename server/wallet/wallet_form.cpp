/*
 * Splits a form body at "&" and at the first "=" of each pair, and only then decodes the pieces,
 * so an escaped "%26" or "%3D" stays part of its value. One bad piece rejects the whole body.
 */
#include "server/wallet/wallet_form.h"

namespace bs::server::wallet {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // "%41" passes, as 0 + 2 < 3; "%4" is rejected before text[i + 2] is read.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // After a trailing "&" start equals body.size(): the pair is empty and skipped, and the next
    // start ends the loop.
    while (start <= body.size()) {
        auto end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            auto name = decode(pair.substr(0, eq));
            // A pair without "=" is a name with an empty value; "a=b=c" gives "a" the value "b=c".
            auto value = decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (!name || !value) return std::nullopt;
            // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
            if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
        }
        start = end + 1;
    }
    return fields;
}

}  // namespace bs::server::wallet
