// The two small wallet helpers: the login button that shows itself after
// five seconds, and the one live MetaMassDemo per engine.

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "wallet/login_button.h"
#include "wallet/meta_mass_demo.h"
#include "wallet/attach_walletscript.h"
#include "wallet/register_user.h"
#include "wallet/wallet_panels.h"
#include "scenes/ui_builder.h"

namespace bs::wallet {
namespace {

// Checks wallet components in engines that run without a window. Each test starts a separate
// engine from the same headless settings, creates the objects it needs and advances the frames
// itself, so timing is counted in frames. One test also clicks a submit button through its event.
EngineSettings headless() {
    EngineSettings s;
    s.headless = true;
    s.randomSeed = 7;
    return s;
}

TEST(WalletHelpers, TheLoginButtonShowsAfterFiveSeconds) {
    Engine engine(headless());
    auto& btn = engine.createObject("loginbtn");
    btn.setActive(false);
    auto& holder = engine.createObject("LoginButton");
    holder.addComponent<LoginButton>().loginbtn = btn.ref();
    // The counts take a frame as 1/60 s: 240 frames are 4 s, still short of the five, and 120 more
    // make 6 s.
    engine.runFrames(4 * 60);
    EXPECT_FALSE(btn.activeSelf());
    engine.runFrames(2 * 60);
    EXPECT_TRUE(btn.activeSelf());
}

TEST(WalletHelpers, OneMetaMassDemoLivesAndASecondDestroysItself) {
    Engine engine(headless());
    auto& first = engine.createObject("MetaMassDemo").addComponent<MetaMassDemo>();
    engine.runFrames(1);
    EXPECT_EQ(MetaMassDemo::instance(engine), &first);
    engine.createObject("MetaMassDemo").addComponent<MetaMassDemo>();
    // The frames give the second component time to remove itself; the instance must still be the
    // first one's address afterwards.
    engine.runFrames(2);
    EXPECT_EQ(MetaMassDemo::instance(engine), &first);
    EXPECT_FALSE(MetaMassDemo::isAuthorizedUser(engine));
    EXPECT_EQ(first.DepositTransection(0.5f, "0xab"),
              "http://127.0.0.1:7350/wallet/api/insert-rewards/token/0.5/DD/0xab");
}

TEST(WalletHelpers, ThePanelsAreBuiltHiddenAndWired) {
    Engine engine(headless());
    auto& canvas = scenes::ui::canvas(engine.activeScene(), "Canvas");
    auto login = buildLoginPanels(engine.activeScene(), canvas.transform());
    auto menu = buildMenuPanels(engine.activeScene(), canvas.transform());
    engine.runFrames(1);
    // The list holds addresses of Ref members, so *p tests the Ref and (*p)-> reaches the panel
    // object.
    for (auto* p : {&login.registerPanel, &login.loginPanel, &menu.depositPanel, &menu.attachPanel,
                    &menu.withdrawPanel, &menu.coinStatusPanel}) {
        ASSERT_TRUE(*p);
        EXPECT_FALSE((*p)->activeSelf()) << (*p)->name();
    }
    auto* attach = menu.attachPanel->getComponent<AttachWalletscript>();
    ASSERT_TRUE(attach);
    EXPECT_EQ(attach->withdrawPanel.get(), menu.withdrawPanel.get());
    // The panel was built inactive, so it is shown and given a frame before its component is used.
    login.registerPanel->setActive(true);
    engine.runFrames(1);
    auto* reg = login.registerPanel->getComponent<RegisterUser>();
    ASSERT_TRUE(reg && reg->submitButton && reg->Result);
    EXPECT_EQ(reg->postUrl, "http://127.0.0.1:7350/wallet/register");
    // Nothing was typed, so the message must be there as soon as the click returns, with no frame
    // run between.
    reg->submitButton->onClick.invoke();
    EXPECT_EQ(reg->Result->text, "All fields must be filled. Please enter data.");
}

}  // namespace
}  // namespace bs::wallet
