#pragma once
// The registration dialog's checks, made before anything is sent: the
// e-mail address against the game's address pattern (case-sensitive: an
// address with an upper-case letter before the "@" is refused), a password
// of at least 6 characters and a nickname of at least one.

#include <string_view>

namespace bs::online {

/// The game's e-mail address pattern in PCRE2's form: the two conditionals of
/// the original ask "does a quote / a bracket come next?" as look-aheads.
extern const char* const kEmailPattern;

/// True when `email` is a whole address the pattern accepts.
bool isValidEmail(std::string_view email);

/// The three checks of the registration dialog together.
bool isValidRegistration(std::string_view email, std::string_view password, std::string_view nickname);

}  // namespace bs::online
