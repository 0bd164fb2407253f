// The two small wallet helpers: the login button that shows itself after
// five seconds, and the one live MetaMassDemo per engine.

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "wallet/login_button.h"
#include "wallet/meta_mass_demo.h"

namespace bs::wallet {
namespace {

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
    engine.runFrames(2);
    EXPECT_EQ(MetaMassDemo::instance(engine), &first);
    EXPECT_FALSE(MetaMassDemo::isAuthorizedUser(engine));
    EXPECT_EQ(first.DepositTransection(0.5f, "0xab"),
              "http://127.0.0.1:7350/wallet/api/insert-rewards/token/0.5/DD/0xab");
}

}  // namespace
}  // namespace bs::wallet
