// Pictures of the web wallet's screens at 1280×720, drawn by the real
// renderer on an offscreen surface against a real breakshot-server: the
// start screen with the wallet's account panel, the menu with the wallet
// chooser and with the withdraw panel. Not a test: run it to look at them.
//
//   build/tests/wallet_screenshots OUTDIR

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "online/online_menu_port.h"
#include "platform/frontend/sdl_frontend.h"
#include "tests/online/sign_in_fixture.h"
#include "wallet/wallet_connection.h"

namespace {

bool shoot(bs::SdlFrontend& f, bs::test::Device& d, const std::filesystem::path& file) {
    d.frame();
    if (!f.saveScreenshot(file.string())) return false;
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wallet_screenshots OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    bs::test::ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "%s", server.log().c_str());
        return 1;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("breakshot-wallet-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);

    bs::test::Device d(data, server.url());
    bs::wallet::WalletConnection::of(*d.engine).setOrigin(server.url() + "/wallet");
    bs::online::installMenuPort(*d.engine);
    bs::SdlFrontendSettings s;
    s.offscreen = true;
    s.width = 1280;
    s.height = 720;
    std::string error;
    auto f = bs::SdlFrontend::create(s, error);
    if (!f) {
        std::fprintf(stderr, "wallet_screenshots: %s\n", error.c_str());
        return 1;
    }
    f->attach(*d.engine);
    d.runFor(std::chrono::milliseconds(200));

    d.click("ButtonWalletRegister");
    const std::string panel = "loginCanvas/WalletRegisterPanel/";
    d.type((panel + "FullName").c_str(), "Ann Example");
    d.type((panel + "UserName").c_str(), "ann_wallet");
    d.type((panel + "Email").c_str(), "ann@example.org");
    d.type((panel + "Password").c_str(), "secret-pass");
    d.type((panel + "ConfirmPassword").c_str(), "secret-pass");
    shoot(*f, d, out / "login_wallet_register.png");
    d.click((panel + "Submit").c_str());
    if (!d.runUntil([&] { return d.inMenu() && d.shown("ButtonWallet"); })) return 1;
    // A balance with a fraction, to see the label's room.
    bs::wallet::WalletConnection::setMeta(*d.engine, 1234.5f);
    d.runFor(std::chrono::milliseconds(100));
    shoot(*f, d, out / "menu.png");
    d.click("ButtonWallet");
    shoot(*f, d, out / "menu_wallet.png");
    d.click("WalletMenuPanel/ButtonWalletWithdraw");
    shoot(*f, d, out / "menu_wallet_withdraw.png");
    f.reset();
    return 0;
}
