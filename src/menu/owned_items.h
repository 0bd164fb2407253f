#pragma once
// The owned-items lists as the server writes them: each index between single
// quotes, joined by ";" ("'0';'3';'5'", or ";'2';'4'" for chat packs).

#include <string>

namespace bs::owned_items {

/// True when `list` holds `index` ("'1'" never matches "'11'").
inline bool contains(const std::string& list, int index) {
    return list.find("'" + std::to_string(index) + "'") != std::string::npos;
}

}  // namespace bs::owned_items
