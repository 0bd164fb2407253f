#pragma once
// The wallet's panels as scene parts: the registration and login panels of
// the start screen, and the deposit, attach-address, withdraw and coin-status
// panels of the menu. Each is built hidden under `parent` (a canvas or a
// panel of it) with its component wired to its inputs and labels; the
// screen shows it from a button of its own (setActive(true)), and each panel
// has a close button.

#include "platform/engine/object_ref.h"

namespace bs {
class GameObject;
class Scene;
class Transform;
}  // namespace bs

namespace bs::wallet {

struct LoginPanels {
    Ref<GameObject> registerPanel;  ///< "WalletRegisterPanel" (RegisterUser)
    Ref<GameObject> loginPanel;     ///< "WalletLoginPanel" (LoginUser)
};

struct MenuPanels {
    Ref<GameObject> depositPanel;     ///< "WalletDepositPanel" (DepositInWallet)
    Ref<GameObject> attachPanel;      ///< "WalletAttachPanel" (AttachWalletscript)
    Ref<GameObject> withdrawPanel;    ///< "WalletWithdrawPanel" (Withdrawscript)
    Ref<GameObject> coinStatusPanel;  ///< "WalletCoinStatusPanel" (CheckCoinsStatus)
};

LoginPanels buildLoginPanels(Scene& scene, Transform& parent);
MenuPanels buildMenuPanels(Scene& scene, Transform& parent);

}  // namespace bs::wallet
