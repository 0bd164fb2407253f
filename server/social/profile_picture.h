#pragma once
// Profile pictures of the local social provider: a square PNG drawn from the
// user id (a coloured ground and a head-and-shoulders figure), the same every
// time for the same id and size.

#include <string>

namespace bs::server::social {

/// Smallest and largest side the provider draws, in pixels.
constexpr int kMinPictureSize = 16;
constexpr int kMaxPictureSize = 512;

/// The PNG file bytes of the picture of `userId`, `size` pixels square
/// (clamped to the limits above). Empty only if PNG encoding failed.
std::string profilePicturePng(const std::string& userId, int size);

}  // namespace bs::server::social
