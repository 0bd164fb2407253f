#pragma once
// An error answer of the game backend, or a transport failure.

#include <string>

namespace bs::services {

struct BackendError {
    int httpStatus = 0;        ///< 0 when no HTTP answer arrived
    std::string error;         ///< the backend's error text, e.g. "EmailAddressNotAvailable";
                               ///< "ConnectionFailed" or "MalformedAnswer" from the client itself
    std::string errorMessage;  ///< human-readable detail
};

}  // namespace bs::services
