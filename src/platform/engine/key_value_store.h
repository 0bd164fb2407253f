#pragma once
// Local preferences on an SQLite file (prefs.sqlite in the data folder).
// Writes are visible at once and durable after save(); the engine also saves
// when it shuts down.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;

namespace bs {

class KeyValueStore {
public:
    /// Opens (creating) the store at `file`. On failure the store works in memory only and
    /// ok() is false; the cause is logged.
    explicit KeyValueStore(std::filesystem::path file);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    bool ok() const { return db_ != nullptr; }

    /// Reads with a default for missing keys or keys of another type.
    int getInt(std::string_view key, int def = 0) const;
    float getFloat(std::string_view key, float def = 0.f) const;
    std::string getString(std::string_view key, std::string_view def = {}) const;
    void setInt(std::string_view key, int v);
    void setFloat(std::string_view key, float v);
    void setString(std::string_view key, std::string_view v);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();
    /// Writes every change since the last save in one transaction. Returns false on failure
    /// (logged); the changes stay pending for the next save.
    bool save();

private:
    using Value = std::variant<int, float, std::string>;
    void load();
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Value> values_;
    std::unordered_map<std::string, bool> dirty_;  // key → still present (false = deleted)
    bool clearAll_ = false;
};

}  // namespace bs
