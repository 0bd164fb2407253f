/*
 * Keeps preferences in memory and writes the changes to SQLite on request. Opening loads every row
 * into values_; from then on reads and writes touch only the maps. Each set or delete leaves a
 * mark in dirty_, and deleteAll sets clearAll_, which together tell save what to write. If the
 * database can't be opened or set up, db_ stays null and the maps go on working without it.
 */
#include "platform/engine/key_value_store.h"

#include <sqlite3.h>

#include "platform/engine/log.h"

namespace bs {

namespace {
// Stored kinds, so a value read back keeps its type.
constexpr int kInt = 0, kFloat = 1, kString = 2;

bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        log::error("prefs sql failed", err ? err : "?");
        // SQLite allocates the message, so it must be released with sqlite3_free.
        sqlite3_free(err);
        return false;
    }
    return true;
}
}  // namespace

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        log::error("prefs open failed", db_ ? sqlite3_errmsg(db_) : file_.string());
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // Waits up to 2 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    // The value column has no declared type, so integers, floats and text are stored as bound;
    // kind tells load which one to read.
    if (!exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                   "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)")) {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    load();
}

KeyValueStore::~KeyValueStore() {
    // Closes without saving, so pending changes need a save() before this point.
    if (db_) sqlite3_close(db_);
}

void KeyValueStore::load() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        int kind = sqlite3_column_int(st, 1);
        if (kind == kInt)
            values_[key] = int(sqlite3_column_int64(st, 2));
        else if (kind == kFloat)
            values_[key] = float(sqlite3_column_double(st, 2));
        else {
            const unsigned char* t = sqlite3_column_text(st, 2);
            // The byte count is asked for after the text, so that it describes the UTF-8 form just
            // returned.
            int n = sqlite3_column_bytes(st, 2);
            values_[key] = std::string(t ? reinterpret_cast<const char*>(t) : "", size_t(n));
        }
    }
    sqlite3_finalize(st);
}

int KeyValueStore::getInt(std::string_view key, int def) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return def;
    // No conversion between types: a key stored with setFloat gives def here, even though hasKey
    // is true.
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return def;
}

float KeyValueStore::getFloat(std::string_view key, float def) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return def;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return def;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view def) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::string(def);
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return std::string(def);
}

void KeyValueStore::setInt(std::string_view key, int v) {
    values_[std::string(key)] = v;
    dirty_[std::string(key)] = true;
}
void KeyValueStore::setFloat(std::string_view key, float v) {
    values_[std::string(key)] = v;
    dirty_[std::string(key)] = true;
}
void KeyValueStore::setString(std::string_view key, std::string_view v) {
    values_[std::string(key)] = std::string(v);
    dirty_[std::string(key)] = true;
}

bool KeyValueStore::hasKey(std::string_view key) const { return values_.count(std::string(key)) != 0; }

void KeyValueStore::deleteKey(std::string_view key) {
    values_.erase(std::string(key));
    // The false mark must outlive the value, since it is what makes save delete the row.
    dirty_[std::string(key)] = false;
}

void KeyValueStore::deleteAll() {
    values_.clear();
    // Earlier marks are dropped because the whole table will be emptied; keys set afterwards are
    // marked anew.
    dirty_.clear();
    clearAll_ = true;
}

// Writes all pending changes in one transaction: the table wipe first, if requested, then each
// marked key. The pending marks are cleared only after the commit, so a failed save can be
// repeated in full.
bool KeyValueStore::save() {
    if (!db_) return false;
    if (!clearAll_ && dirty_.empty()) return true;
    // Takes the write lock at the start, so waiting for another writer happens here and not midway
    // through the changes.
    if (!exec(db_, "BEGIN IMMEDIATE")) return false;
    bool ok = true;
    if (clearAll_) ok = exec(db_, "DELETE FROM prefs");
    // Both start as null because finalizing a null statement does nothing, which covers a failed
    // or skipped prepare.
    sqlite3_stmt* up = nullptr;
    sqlite3_stmt* del = nullptr;
    // Inserts a new key or overwrites the kind and value of an existing one, so a key may change
    // type.
    ok = ok && sqlite3_prepare_v2(db_, "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                                       "ON CONFLICT(key) DO UPDATE SET kind = ?2, value = ?3",
                                  -1, &up, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) == SQLITE_OK;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        auto v = values_.find(key);
        if (!it->second || v == values_.end()) {
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
            sqlite3_bind_text(del, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(del) == SQLITE_DONE;
            // A statement must be reset before it can be bound and run for the next key.
            sqlite3_reset(del);
            continue;
        }
        sqlite3_bind_text(up, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        if (auto* i = std::get_if<int>(&v->second)) {
            sqlite3_bind_int(up, 2, kInt);
            sqlite3_bind_int64(up, 3, *i);
        } else if (auto* f = std::get_if<float>(&v->second)) {
            sqlite3_bind_int(up, 2, kFloat);
            sqlite3_bind_double(up, 3, double(*f));
        } else {
            const auto& s = std::get<std::string>(v->second);
            sqlite3_bind_int(up, 2, kString);
            sqlite3_bind_text(up, 3, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        ok = sqlite3_step(up) == SQLITE_DONE;
        sqlite3_reset(up);
    }
    sqlite3_finalize(up);
    sqlite3_finalize(del);
    if (!ok) {
        log::error("prefs save failed", sqlite3_errmsg(db_));
        exec(db_, "ROLLBACK");
        return false;
    }
    if (!exec(db_, "COMMIT")) {
        // A failed commit can leave the transaction open, which would make the next BEGIN fail.
        exec(db_, "ROLLBACK");
        return false;
    }
    dirty_.clear();
    clearAll_ = false;
    return true;
}

}  // namespace bs
