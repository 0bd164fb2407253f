// The wallet keys of the settings file: the origin it gives the wallet and
// the CA file its certificate is checked against.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings_file.h"

namespace {

using bs::app::parseSettings;
using bs::app::walletOrigin;

TEST(SettingsWallet, TheOriginIsTheSettingElseTheServicesWallet) {
    struct Case {
        const char* file;
        const char* server;
        const char* origin;
    };
    // Without a wallet setting, or with an empty one, the origin is the server address plus
    // "/wallet"; the second row shows that a trailing slash on the server is not doubled. A wallet
    // setting is taken as it stands, so ".../w" gets no "/wallet" added.
    const Case cases[] = {
        {"", "http://127.0.0.1:7350", "http://127.0.0.1:7350/wallet"},
        {"wallet =\n", "https://pool.example.org:7443/", "https://pool.example.org:7443/wallet"},
        {"wallet = https://pay.example.org:9443/w\n", "http://127.0.0.1:7350", "https://pay.example.org:9443/w"},
    };
    for (const Case& c : cases) {
        const auto r = parseSettings(c.file);
        ASSERT_TRUE(r.settings) << c.file << ": " << r.error;
        EXPECT_EQ(walletOrigin(*r.settings, c.server), c.origin) << c.file;
    }
}

TEST(SettingsWallet, AWalletThatIsNoWebAddressIsRefused) {
    // One row each for a wrong scheme, no scheme, and a scheme with no host after it.
    for (const char* file : {"wallet = ftp://pay.example.org\n", "wallet = pay.example.org\n", "wallet = https://\n"}) {
        const auto r = parseSettings(file);
        EXPECT_FALSE(r.settings) << file;
        EXPECT_NE(r.error.find("line 1: bad value for wallet"), std::string::npos) << r.error;
    }
}


TEST(SettingsWallet, TheCaFileIsTakenFromTheSettingsFilesFolderAndMustBeReadable) {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/bs-settings-ca-XXXXXX";
    ASSERT_TRUE(mkdtemp(dirTemplate));
    const std::filesystem::path dir = dirTemplate;
    // A lone header line will do, since a case below accepts this file: loading the settings does
    // not demand a complete certificate.
    std::ofstream(dir / "roots.pem") << "-----BEGIN CERTIFICATE-----\n";
    const std::string settingsFile = (dir / "settings.ini").string();
    struct Case {
        std::string file;
        std::string walletCa;  ///< what the wallet is given; "!" for a refused file
    };
    // A relative name is joined to the folder of the settings file, an absolute path is kept, and
    // an empty value stays empty. The last row names a folder that exists, which is refused just
    // like a missing file.
    const Case cases[] = {
        {"", ""},
        {"wallet_ca =\n", ""},
        {"wallet_ca = roots.pem\n", (dir / "roots.pem").string()},
        {"wallet_ca = " + (dir / "roots.pem").string() + "\n", (dir / "roots.pem").string()},
        {"wallet_ca = missing.pem\n", "!"},
        {"wallet_ca = " + dir.string() + "\n", "!"},
    };
    for (const Case& c : cases) {
        std::ofstream(settingsFile, std::ios::trunc) << c.file;
        const auto r = bs::app::loadSettings(settingsFile);
        if (c.walletCa == "!") {
            EXPECT_FALSE(r.settings) << c.file;
            EXPECT_NE(r.error.find(settingsFile + " line 1: bad value for wallet_ca"), std::string::npos)
                << r.error;
        } else {
            ASSERT_TRUE(r.settings) << c.file << ": " << r.error;
            EXPECT_EQ(r.settings->walletCa, c.walletCa) << c.file;
        }
    }
    std::error_code ec;
    // The error_code overload reports a failed clean-up through ec instead of throwing out of the
    // test.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
