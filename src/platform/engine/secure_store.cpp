/*
 * Keeps named secrets in an SQLite table, each sealed with libsodium's secretbox under one key
 * read from a file. The constructor starts the crypto library, loads or creates the key, then
 * opens the database, and stops at the first failure. db_ is set last and stays null after a
 * failure, so put, get and erase test just that pointer. put seals name and secret together under
 * a fresh nonce; get opens the box and checks the name before handing the secret out.
 */
#include "platform/engine/secure_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/engine/log.h"

namespace bs {

namespace {
// read may deliver fewer bytes than asked, so it loops. An error or an end of file before n bytes
// counts as failure.
bool readAll(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}
bool writeAll(int fd, const unsigned char* buf, size_t n) {
    size_t put = 0;
    while (put < n) {
        ssize_t r = ::write(fd, buf + put, n - put);
        if (r <= 0) return false;
        put += size_t(r);
    }
    return true;
}
// The name goes in front of the secret inside the box, so a row copied to
// another name fails to open.
std::string boxed(std::string_view name, std::string_view secret) {
    // Name "a" with secret "xyz" gives 5 bytes: the name, a zero byte, then the secret. get()
    // splits at the same place.
    std::string s(name);
    s.push_back('\0');
    s.append(secret);
    return s;
}
}  // namespace

SecureStore::SecureStore(std::filesystem::path dir) : dir_(std::move(dir)) {
    // sodium_init returns 1 when it already ran, so just negative values are failures.
    if (sodium_init() < 0) {
        log::error("secure store: crypto library failed to start", "");
        return;
    }
    if (!loadOrCreateKey()) return;
    std::filesystem::path file = dir_ / kDbFile;
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. Its message must be read before
        // the close, and the handle still has to be closed.
        log::error("secure store open failed", db_ ? sqlite3_errmsg(db_) : file.string());
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    char* err = nullptr;
    // synchronous=FULL makes SQLite sync to disk at each commit. The primary key on name is what
    // lets put() replace an older row.
    if (sqlite3_exec(db_, "PRAGMA synchronous=FULL; CREATE TABLE IF NOT EXISTS secrets(name TEXT PRIMARY KEY, nonce BLOB NOT NULL, box BLOB NOT NULL)",
                     nullptr, nullptr, &err) != SQLITE_OK) {
        log::error("secure store schema failed", err ? err : "?");
        sqlite3_free(err);
        sqlite3_close(db_);
        db_ = nullptr;
    }
    ::chmod(file.c_str(), 0600);
}

SecureStore::~SecureStore() {
    if (db_) sqlite3_close(db_);
    // Wipes the key before the vector frees its memory; the key can be loaded even when the
    // database failed to open.
    if (!key_.empty()) sodium_memzero(key_.data(), key_.size());
}

// Reads the key file if it opens, otherwise tries to create one. On failure key_ is left empty and
// the constructor stops before the database is opened.
bool SecureStore::loadOrCreateKey() {
    std::filesystem::path kf = dir_ / kKeyFile;
    key_.assign(crypto_secretbox_KEYBYTES, 0);
    int fd = ::open(kf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st{};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
            // Someone loosened the key file: tighten it again rather than go on exposed.
            log::warn("secure store key file was readable by others; mode reset to 0600", "");
            ::fchmod(fd, 0600);
        }
        bool ok = readAll(fd, key_.data(), key_.size());
        ::close(fd);
        if (!ok) {
            log::error("secure store key file is short or unreadable", "");
            key_.clear();
            return false;
        }
        return true;
    }
    randombytes_buf(key_.data(), key_.size());
    // O_EXCL refuses a file that already exists, so a key that is present but could not be opened
    // is not overwritten. Replacing it would leave the stored boxes impossible to open.
    fd = ::open(kf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::error("secure store cannot create key file", std::strerror(errno));
        key_.clear();
        return false;
    }
    ::fchmod(fd, 0600);  // whatever the umask says
    // fsync pushes the key to disk before secrets are sealed with it.
    bool ok = writeAll(fd, key_.data(), key_.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        log::error("secure store cannot write key file", "");
        // A partly written file would make readAll() fail at the next start, so it is removed and
        // creation can be tried again.
        std::filesystem::remove(kf);
        key_.clear();
        return false;
    }
    return true;
}

bool SecureStore::put(std::string_view name, std::string_view secret) {
    if (!db_) return false;
    std::string plain = boxed(name, secret);
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // A new nonce for each write, even under the same name: secretbox must not see one nonce twice
    // with the same key. It is stored beside the box because opening needs it.
    randombytes_buf(nonce, sizeof nonce);
    // The box is longer than its input by the 16-byte authentication tag, so 5 plain bytes become
    // 21.
    std::vector<unsigned char> box(plain.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(box.data(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key_.data());
    sodium_memzero(plain.data(), plain.size());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO secrets(name, nonce, box) VALUES(?1, ?2, ?3)", -1, &st,
                           nullptr) != SQLITE_OK)
        return false;
    // The length is passed explicitly because a string_view need not end in a zero byte.
    sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, nonce, int(sizeof nonce), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, box.data(), int(box.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    if (!ok) log::error("secure store write failed", sqlite3_errmsg(db_));
    return ok;
}

std::optional<std::string> SecureStore::get(std::string_view name) const {
    if (!db_) return std::nullopt;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT nonce, box FROM secrets WHERE name = ?1", -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    std::optional<std::string> out;
    if (sqlite3_step(st) == SQLITE_ROW) {
        // These pointers belong to the statement and end with it, so decryption happens before
        // sqlite3_finalize.
        const void* nonce = sqlite3_column_blob(st, 0);
        int nonceLen = sqlite3_column_bytes(st, 0);
        const auto* box = static_cast<const unsigned char*>(sqlite3_column_blob(st, 1));
        int boxLen = sqlite3_column_bytes(st, 1);
        // The length test must come before the subtraction below: a 10-byte box minus 16 would
        // wrap to a huge size_t.
        if (nonceLen != int(crypto_secretbox_NONCEBYTES) || boxLen < int(crypto_secretbox_MACBYTES) || !box) {
            log::warn("secure store entry malformed", name);
        } else {
            std::string plain(size_t(boxLen) - crypto_secretbox_MACBYTES, '\0');
            if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, size_t(boxLen),
                                           static_cast<const unsigned char*>(nonce), key_.data()) != 0) {
                log::warn("secure store entry failed authentication", name);
            } else if (plain.size() > name.size() && plain.compare(0, name.size(), name) == 0 &&
                       plain[name.size()] == '\0') {
                // The size test above guarantees a separator after the name, so this start index
                // is at most plain.size(). An empty secret comes back as an empty string, not
                // nullopt.
                out = plain.substr(name.size() + 1);
            } else {
                log::warn("secure store entry bound to another name", name);
            }
            sodium_memzero(plain.data(), plain.size());
        }
    }
    sqlite3_finalize(st);
    return out;
}

bool SecureStore::erase(std::string_view name) {
    if (!db_) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM secrets WHERE name = ?1", -1, &st, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    // Deleting a name that is not stored also ends in SQLITE_DONE, so it returns true.
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return ok;
}

}  // namespace bs
