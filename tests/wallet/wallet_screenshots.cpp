// Pictures of the web wallet's screens at 1280×720, drawn by the real
// renderer on an offscreen surface against a real breakshot-server: the
// start screen with the wallet's account panel, the menu with the wallet
// chooser and with the withdraw panel, and the window's toast over the
// deposit panel (the copied address, the longest line the wallet shows) and
// over the withdraw panel. Not a test: run it to look at them.
//
//   build/tests/wallet_screenshots OUTDIR [--window]
//
// --window draws into a real window (under Xvfb: xvfb-run -a ...) instead of
// an offscreen surface.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "online/online_menu_port.h"
#include "platform/frontend/sdl_frontend.h"
#include "scenes/screen_toast.h"
#include "tests/online/sign_in_fixture.h"
#include "wallet/wallet_connection.h"

namespace {

bool shoot(bs::SdlFrontend& f, bs::test::Device& d, const std::filesystem::path& file) {
    // A window's picture is gone once presented: keep a copy of the next one.
    f.keepNextFrame();
    d.frame();
    if (!f.saveScreenshot(file.string())) return false;
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool window = argc == 3 && std::string(argv[2]) == "--window";
    if (argc != 2 && !window) {
        std::fprintf(stderr, "usage: wallet_screenshots OUTDIR [--window]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // A deposit address of full length, so the copied-address toast shows
    // the longest line the wallet has.
    bs::test::ServerProcess::Options options;
    options.extraArgs = {"--wallet-deposit-address", "0x" + std::string(40, 'a')};
    bs::test::ServerProcess server(options);
    if (!server.start()) {
        std::fprintf(stderr, "%s", server.log().c_str());
        return 1;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("breakshot-wallet-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);

    bs::test::Device d(data, server.url());
    bs::wallet::WalletConnection& wallet = bs::wallet::WalletConnection::of(*d.engine);
    wallet.setOrigin(server.url() + "/wallet");
    // The window's toast, as the game's window installs it.
    wallet.setToast(&bs::scenes::ScreenToast::of(*d.engine));
    bs::online::installMenuPort(*d.engine);
    bs::SdlFrontendSettings s;
    s.offscreen = !window;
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
    // A refusal on the withdraw panel: its message shows as the toast too.
    d.type("Canvas/WalletWithdrawPanel/Amount", "5");
    d.click("Canvas/WalletWithdrawPanel/Submit");
    shoot(*f, d, out / "toast_processing.png");
    if (!d.runUntil([&] { return !d.textOf("Canvas/WalletWithdrawPanel/Info").empty(); })) return 1;
    shoot(*f, d, out / "toast_withdraw_refused.png");
    d.click("Canvas/WalletWithdrawPanel/Close");
    d.click("ButtonWallet");
    d.click("WalletMenuPanel/ButtonWalletDeposit");
    d.click("Canvas/WalletDepositPanel/Copy");
    shoot(*f, d, out / "toast_copied.png");
    f.reset();
    return 0;
}
