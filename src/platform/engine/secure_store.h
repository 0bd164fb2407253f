#pragma once
// Small secrets (tokens) encrypted at rest with a secret-box key kept in
// key.bin (mode 0600) in the data folder. A secret bound to one name cannot
// be moved to another; a changed ciphertext is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace bs {

class SecureStore {
public:
    /// Opens the store in `dir` (secure.sqlite and key.bin), creating both when absent.
    /// On failure ok() is false and every call fails softly (logged once).
    explicit SecureStore(std::filesystem::path dir);
    ~SecureStore();
    SecureStore(const SecureStore&) = delete;
    SecureStore& operator=(const SecureStore&) = delete;

    bool ok() const { return db_ != nullptr; }
    /// Stores `secret` under `name` (durably). False on failure.
    bool put(std::string_view name, std::string_view secret);
    /// The secret, or nullopt when absent or when the stored bytes fail authentication.
    std::optional<std::string> get(std::string_view name) const;
    bool erase(std::string_view name);

    static constexpr const char* kKeyFile = "key.bin";
    static constexpr const char* kDbFile = "secure.sqlite";

private:
    bool loadOrCreateKey();
    std::filesystem::path dir_;
    sqlite3* db_ = nullptr;
    std::vector<unsigned char> key_;
};

}  // namespace bs
