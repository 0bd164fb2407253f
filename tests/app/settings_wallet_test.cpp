// The wallet key of the settings file and the origin it gives the wallet.

#include <gtest/gtest.h>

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
    for (const char* file : {"wallet = ftp://pay.example.org\n", "wallet = pay.example.org\n", "wallet = https://\n"}) {
        const auto r = parseSettings(file);
        EXPECT_FALSE(r.settings) << file;
        EXPECT_NE(r.error.find("line 1: bad value for wallet"), std::string::npos) << r.error;
    }
}

}  // namespace
