// Preferences and secrets on disk.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/engine/engine.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/secure_store.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Runs the key-value store and the secret store against real database files in a randomly named
// directory, made before each test and deleted after it. Most tests write through one object in an
// inner block, let it go out of scope, then open a second object on the same path, so what they
// read back came from disk and not from memory. The tamper cases put a raw SQL edit between those
// two steps. Where log messages are counted, the capture starts just before the store under test
// is built.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("bs_engine_store_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using KeyValueStoreTest = TempDir;

TEST_F(KeyValueStoreTest, SavedValuesSurviveReopenWithTheirTypes) {
    {
        KeyValueStore kv(dir / "prefs.sqlite");
        ASSERT_TRUE(kv.ok());
        kv.setInt("LoginType", 2);
        kv.setFloat("volume", 0.25f);
        kv.setString("Account_No", "AC-0042");
        kv.setString("gone", "x");
        kv.deleteKey("gone");
        EXPECT_EQ(kv.getInt("LoginType"), 2) << "visible before save";
        ASSERT_TRUE(kv.save());
        // Set after the last save, so it must vanish with this object: destroying a store does not
        // write pending changes.
        kv.setString("unsaved", "y");
    }
    KeyValueStore kv(dir / "prefs.sqlite");
    EXPECT_EQ(kv.getInt("LoginType", -1), 2);
    EXPECT_FLOAT_EQ(kv.getFloat("volume"), 0.25f);
    EXPECT_EQ(kv.getString("Account_No"), "AC-0042");
    EXPECT_FALSE(kv.hasKey("gone"));
    EXPECT_FALSE(kv.hasKey("unsaved")) << "durable only after save()";
    // The key exists but holds a string, so the int getter returns the caller's 7 instead of
    // converting "AC-0042".
    EXPECT_EQ(kv.getInt("Account_No", 7), 7) << "a key of another type reads the default";
    EXPECT_EQ(kv.getString("missing", "def"), "def");
}

TEST_F(KeyValueStoreTest, DeleteAllClearsTheFileAfterSave) {
    {
        KeyValueStore kv(dir / "prefs.sqlite");
        kv.setString("Token", "t");
        kv.setInt("Meta", 5);
        ASSERT_TRUE(kv.save());
        kv.deleteAll();
        // Set between deleteAll() and save(), so that one save must both remove the two rows
        // already on disk and keep this new key.
        kv.setInt("after", 1);
        EXPECT_FALSE(kv.hasKey("Token"));
        ASSERT_TRUE(kv.save());
    }
    KeyValueStore kv(dir / "prefs.sqlite");
    EXPECT_FALSE(kv.hasKey("Token"));
    EXPECT_FALSE(kv.hasKey("Meta"));
    EXPECT_EQ(kv.getInt("after"), 1);
}

TEST_F(KeyValueStoreTest, EngineSavesOnShutdownInItsDataDir) {
    {
        EngineSettings s;
        s.headless = true;
        s.dataDir = dir / "data";
        // Nothing here calls save(). The engine's destruction at the end of the block is what
        // writes the value, unlike a bare store.
        Engine e(s);
        e.keyValueStore().setString("PlayerName", "ann");
    }
    KeyValueStore kv(dir / "data" / "prefs.sqlite");
    EXPECT_EQ(kv.getString("PlayerName"), "ann");
}

TEST_F(KeyValueStoreTest, UnopenableFileFailsSoftly) {
    log::ScopedCapture cap;
    // The parent directories do not exist, so the open fails. The store still works from memory,
    // and save() reports the loss by returning false.
    KeyValueStore kv(dir / "no" / "such" / "dir" / "prefs.sqlite");
    EXPECT_FALSE(kv.ok());
    kv.setInt("a", 1);
    EXPECT_EQ(kv.getInt("a"), 1);
    EXPECT_FALSE(kv.save());
    EXPECT_GE(cap.count(log::Level::Error), 1);
}

using SecureStoreTest = TempDir;

TEST_F(SecureStoreTest, RoundTripAcrossReopenWithKeyFileMode0600) {
    {
        SecureStore s(dir);
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s.put("Token", "s3cr3t-token"));
        EXPECT_TRUE(s.put("empty", ""));
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / SecureStore::kKeyFile).c_str(), &st), 0);
    // The mask drops the file type bits and leaves only the permissions, so a regular file's
    // 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SecureStore s(dir);
    EXPECT_EQ(s.get("Token").value_or("?"), "s3cr3t-token");
    // The "?" fallback tells a stored empty secret from a missing one: a lost entry would read "?"
    // here, not "".
    EXPECT_EQ(s.get("empty").value_or("?"), "");
    EXPECT_FALSE(s.get("missing").has_value());
    EXPECT_TRUE(s.erase("Token"));
    EXPECT_FALSE(s.get("Token").has_value());
}

TEST_F(SecureStoreTest, SecretIsNotStoredInClear) {
    {
        SecureStore s(dir);
        ASSERT_TRUE(s.put("Token", "plainly-visible-token"));
    }
    std::ifstream in(dir / SecureStore::kDbFile, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("plainly-visible-token"), std::string::npos);
}

// Rewrites the stored row directly, as an attacker with the file would.
void tamper(const fs::path& db, const char* sql) {
    // ASSERT macros leave with a plain return, so this helper has to return void.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

struct TamperCase {
    const char* what;
    const char* sql;
};

class SecureStoreTamper : public TempDir, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(SecureStoreTamper, ChangedEntryIsRefused) {
    {
        SecureStore s(dir);
        ASSERT_TRUE(s.put("Token", "abc"));
        // A second properly written entry gives the swap cases a genuine box and nonce to copy.
        ASSERT_TRUE(s.put("Other", "xyz"));
    }
    tamper(dir / SecureStore::kDbFile, GetParam().sql);
    log::ScopedCapture cap;
    SecureStore s(dir);
    EXPECT_FALSE(s.get("Token").has_value()) << GetParam().what;
    EXPECT_GE(cap.count(log::Level::Warn, "Token"), 1);
}

// Each row breaks one thing. The first swaps the box but keeps Token's nonce. The third moves box
// and nonce together, a pair that is valid under Other, so it is refused only if the entry's name
// takes part in the check.
INSTANTIATE_TEST_SUITE_P(
    Table, SecureStoreTamper,
    ::testing::Values(
        TamperCase{"ciphertext of another entry", "UPDATE secrets SET box = (SELECT box FROM secrets WHERE name='Other') WHERE name='Token'"},
        TamperCase{"truncated", "UPDATE secrets SET box = substr(box, 1, 5) WHERE name='Token'"},
        TamperCase{"moved from another name",
                   "UPDATE secrets SET box = (SELECT box FROM secrets WHERE name='Other'), "
                   "nonce = (SELECT nonce FROM secrets WHERE name='Other') WHERE name='Token'"},
        TamperCase{"other nonce", "UPDATE secrets SET nonce = zeroblob(24) WHERE name='Token'"}),
    [](const auto& info) {
        std::string n = info.param.what;
        // Test names may hold only letters, digits and underscores, so "other nonce" becomes
        // "other_nonce".
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(SecureStoreTest, LoosenedKeyFileIsTightenedAgain) {
    { SecureStore s(dir); }
    ::chmod((dir / SecureStore::kKeyFile).c_str(), 0644);
    // Started after the first store and the chmod, so the exact count of one covers the reopening
    // alone.
    log::ScopedCapture cap;
    SecureStore s(dir);
    struct stat st {};
    ASSERT_EQ(::stat((dir / SecureStore::kKeyFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(cap.count(log::Level::Warn), 1);
}

}  // namespace
}  // namespace bs
