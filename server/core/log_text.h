#pragma once
// Client-given text made safe for one log line.

#include <cstddef>
#include <string>
#include <string_view>

namespace bs::server {

/// `text` with every byte outside printable ASCII, and the backslash and the
/// double quote, written as an escape (\n, \r, \t, \\, \", \xNN), cut to
/// `maxBytes` input bytes with "..." after it. A client can then neither end
/// a log line, forge the next one, nor hide bytes from the reader.
std::string logText(std::string_view text, std::size_t maxBytes = 128);

}  // namespace bs::server
