/*
 * Holds the price list, reads an operator's version of it from JSON, and writes the quoted text
 * forms in which owned and used cues are kept. load() starts from defaults() and replaces whole
 * sections with those found in the file; a bad entry anywhere rejects the whole file. The lookups
 * then serve offers and fees from the loaded vectors, and toJson() writes them under the same keys
 * that load() reads.
 */
#include "server/core/catalogue.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace bs::server {

using json = nlohmann::json;

Catalogue Catalogue::defaults() {
    Catalogue c;
    c.initialCoins = 100;
    // index, price, power, aim, time
    c.cues = {
        {0, 0, 0, 0, 0},    {1, 25, 1, 0, 0},   {2, 25, 0, 1, 1},   {3, 25, 1, 2, 0},
        {4, 250, 2, 1, 1},  {5, 500, 2, 2, 1},  {6, 1000, 3, 2, 2}, {7, 2500, 3, 3, 3},
    };
    c.chatPacks = {{0, 100},   {1, 500},   {2, 1000},  {3, 5000},
                   {4, 10000}, {5, 25000}, {6, 50000}, {7, 100000}};
    // The position gives the table: 25 is the fee of table 1, 5000 that of table 8.
    c.tableFees = {25, 50, 100, 250, 500, 1000, 2500, 5000};
    return c;
}

namespace {

// Leaves `out` untouched on failure. A missing key, a number written as 2.0 and a value outside
// lo..hi all give false.
bool readInt(const json& j, const char* key, std::int64_t& out, std::int64_t lo, std::int64_t hi) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    auto v = it->get<std::int64_t>();
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

constexpr std::int64_t kMaxPrice = 1'000'000'000;

}  // namespace

Catalogue Catalogue::load(const std::filesystem::path& dir, std::string& error) {
    Catalogue c = defaults();
    error.clear();
    std::ifstream in(dir / "catalogue.json");
    if (!in) return c;
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // check catches.
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "catalogue.json is not a JSON object";
        return defaults();
    }
    // An absent key keeps the default, but a key that is present must be valid.
    if (j.contains("initialCoins") && !readInt(j, "initialCoins", c.initialCoins, 0, kMaxPrice)) {
        error = "initialCoins must be a whole number of coins";
        return defaults();
    }
    if (j.contains("cues")) {
        if (!j["cues"].is_array() || j["cues"].empty()) {
            error = "cues must be a list";
            return defaults();
        }
        // The file's list replaces the default cues rather than adding to them. Clearing first
        // also keeps the duplicate test below from matching a default cue.
        c.cues.clear();
        for (auto& e : j["cues"]) {
            std::int64_t index, price, power, aim, time;
            // The duplicate test stands last because it needs the index that readInt() has just
            // filled in. It searches the cues already taken from the file, so a second entry with
            // index 3 finds the first and the load fails.
            if (!e.is_object() || !readInt(e, "index", index, 0, 999) ||
                !readInt(e, "price", price, 0, kMaxPrice) || !readInt(e, "power", power, 0, 10) ||
                !readInt(e, "aim", aim, 0, 10) || !readInt(e, "time", time, 0, 999) ||
                c.cue(static_cast<int>(index))) {
                error = "every cue needs a distinct index 0..999, a price and bonuses";
                // `c` may be half filled by now, so a fresh default list is returned instead.
                return defaults();
            }
            c.cues.push_back({static_cast<int>(index), price, static_cast<int>(power),
                              static_cast<int>(aim), static_cast<int>(time)});
        }
        // initialCues() and initialUsedCue() have cue 0 written into them, so a list without it
        // would give new accounts a cue that has no offer.
        if (!c.cue(0)) {
            error = "cue 0 (every new account's cue) must be listed";
            return defaults();
        }
    }
    if (j.contains("chatPacks")) {
        if (!j["chatPacks"].is_array()) {
            error = "chatPacks must be a list";
            return defaults();
        }
        // Unlike the cues, this list may be empty, which leaves no chat packs on offer.
        c.chatPacks.clear();
        for (auto& e : j["chatPacks"]) {
            std::int64_t index, price;
            if (!e.is_object() || !readInt(e, "index", index, 0, 999) ||
                !readInt(e, "price", price, 0, kMaxPrice) || c.chatPack(static_cast<int>(index))) {
                error = "every chat pack needs a distinct index 0..999 and a price";
                return defaults();
            }
            c.chatPacks.push_back({static_cast<int>(index), price});
        }
    }
    if (j.contains("tables")) {
        if (!j["tables"].is_array() || j["tables"].size() != kTables) {
            error = "tables must list the fees of tables 1 to 8";
            return defaults();
        }
        // -1 marks a table with no fee yet; 0 could not, being a valid fee. Eight entries, each in
        // 1..8 and none repeated, must fill all eight places, so no -1 is left at the end.
        std::vector<std::int64_t> fees(kTables, -1);
        for (auto& e : j["tables"]) {
            std::int64_t table, fee;
            if (!e.is_object() || !readInt(e, "table", table, 1, kTables) ||
                !readInt(e, "fee", fee, 0, kMaxPrice) || fees[table - 1] >= 0) {
                error = "every table 1..8 needs one fee";
                return defaults();
            }
            fees[table - 1] = fee;
        }
        c.tableFees = fees;
    }
    return c;
}

// The pointer leads into `cues` and dangles once that vector is changed or the catalogue
// destroyed. Null means no such cue.
const CueOffer* Catalogue::cue(int index) const {
    for (auto& c : cues)
        if (c.index == index) return &c;
    return nullptr;
}

const ChatPackOffer* Catalogue::chatPack(int index) const {
    for (auto& p : chatPacks)
        if (p.index == index) return &p;
    return nullptr;
}

// The range is checked before the cast, since table 0 would otherwise turn into a huge unsigned
// position.
std::optional<std::int64_t> Catalogue::tableFee(int table) const {
    if (table < 1 || table > static_cast<int>(tableFees.size())) return std::nullopt;
    return tableFees[static_cast<std::size_t>(table - 1)];
}

json Catalogue::toJson() const {
    json cueList = json::array(), packList = json::array(), tableList = json::array();
    // The JSON library turns a braced list of key and value pairs into an object, so each push
    // adds one object to the array.
    for (auto& c : cues)
        cueList.push_back({{"index", c.index}, {"price", c.price}, {"power", c.power},
                           {"aim", c.aim}, {"time", c.time}});
    for (auto& p : chatPacks) packList.push_back({{"index", p.index}, {"price", p.price}});
    for (std::size_t i = 0; i < tableFees.size(); ++i)
        tableList.push_back({{"table", static_cast<int>(i + 1)}, {"fee", tableFees[i]}});
    return {{"initialCoins", initialCoins}, {"cues", cueList}, {"chatPacks", packList},
            {"tables", tableList}};
}

std::string Catalogue::initialCues() { return "'0'"; }

std::string Catalogue::initialUsedCue() { return "'0';'0';'0';'0'"; }

bool Catalogue::owns(const std::string& list, int index) {
    return list.find("'" + std::to_string(index) + "'") != std::string::npos;
}

// Does not check for a duplicate: adding 3 to "'0';'3'" gives "'0';'3';'3'". owns() is the test to
// make first.
std::string Catalogue::withItem(const std::string& list, int index) {
    return list + ";'" + std::to_string(index) + "'";
}

// The order is index, power, aim, time; the price is not part of this text.
std::string Catalogue::usedCueText(const CueOffer& c) {
    auto q = [](int v) { return "'" + std::to_string(v) + "'"; };
    return q(c.index) + ";" + q(c.power) + ";" + q(c.aim) + ";" + q(c.time);
}

}  // namespace bs::server
