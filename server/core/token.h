#pragma once
// Random bearer tokens and their stored form.

#include <string>
#include <string_view>

namespace bs::server {

/// 256 random bits as 64 lower-case hex digits (libsodium's generator).
std::string generateToken();

/// Random player id: 16 upper-case hex digits.
std::string generatePlayerId();

/// SHA-256 of the token as hex; only this form is stored, so a copy of the
/// database gives no one a live token.
std::string hashToken(std::string_view token);

}  // namespace bs::server
