#pragma once
// The HTML form bodies the wallet's two POST requests carry
// (application/x-www-form-urlencoded).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bs::server::wallet {

/// Field name → value, both percent-decoded ("+" is a blank). nullopt when a
/// "%" is not followed by two hex digits or a field name appears twice.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body);

}  // namespace bs::server::wallet
