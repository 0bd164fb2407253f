#include "menu/clear_stored_prefs.h"

#include "platform/engine/engine.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/secure_store.h"

namespace bs {

void ClearStoredPrefs::clear() { clearAll(engine()); }

void ClearStoredPrefs::clearAll(Engine& engine) {
    KeyValueStore& prefs = engine.keyValueStore();
    prefs.deleteAll();
    if (!prefs.save()) log::warn("stored preferences not cleared on disk", "ClearStoredPrefs");
    SecureStore& secrets = engine.secureStore();
    for (const char* key : {kPasswordKey, kDeviceSecretKey, kWalletTokenKey}) secrets.erase(key);
}

}  // namespace bs
