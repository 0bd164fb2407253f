#pragma once
// ClearStoredPrefs: forgets everything this device stored about the player:
// every key of the preferences and the secrets of the protected store (the
// remembered password and the device secret that binds a custom-id account
// to this device). Sign-out runs it; a scene may bind clear() to a button.

#include "platform/engine/component.h"

namespace bs {

class Engine;

class ClearStoredPrefs : public Component {
public:
    /// Protected-store key of the remembered e-mail password.
    static constexpr const char* kPasswordKey = "password";
    /// Protected-store key of the secret a custom-id account is bound to.
    static constexpr const char* kDeviceSecretKey = "DeviceSecret";
    /// The web wallet's session token (the wallet keeps it under this key).
    static constexpr const char* kWalletTokenKey = "Token";

    void clear();
    /// The same without a component: every preference (saved at once) and
    /// every secret named above.
    static void clearAll(Engine& engine);
};

}  // namespace bs
