#pragma once
// What the shop sells and what a table costs: the server's own price list.
// The defaults are what the menus show; an operator may replace any part of
// them with `catalogue.json` in the data dir (same shape as GetCatalogue's
// answer). Clients read the list; they never tell the server a price.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace bs::server {

struct CueOffer {
    int index = 0;
    std::int64_t price = 0;
    int power = 0, aim = 0, time = 0;  ///< bonuses, each also the number of lit bars
};

struct ChatPackOffer {
    int index = 0;
    std::int64_t price = 0;
};

class Catalogue {
public:
    /// Tables are numbered 1..kTables.
    static constexpr int kTables = 8;

    /// The menus' list: 8 cues (cue 0 owned by every account), 8 chat packs,
    /// fees rising from table 1 to 8, 100 coins for a new account.
    static Catalogue defaults();
    /// The defaults with `dir`/catalogue.json laid over them; an error text
    /// when that file exists but does not make a sound catalogue.
    static Catalogue load(const std::filesystem::path& dir, std::string& error);

    std::int64_t initialCoins = 0;
    std::vector<CueOffer> cues;
    std::vector<ChatPackOffer> chatPacks;
    std::vector<std::int64_t> tableFees;  ///< [0] is table 1

    const CueOffer* cue(int index) const;
    const ChatPackOffer* chatPack(int index) const;
    /// The fee of `table`, or nullopt for a number that is not a table.
    std::optional<std::int64_t> tableFee(int table) const;

    /// The answer of GetCatalogue.
    nlohmann::json toJson() const;

    // ---- the text forms of the player-data keys ----
    /// "'0'": the owned cues of a new account.
    static std::string initialCues();
    /// "'0';'0';'0';'0'": cue 0 in use, no bonuses.
    static std::string initialUsedCue();
    /// True when `list` ("'0';'3'") holds `index` (cue 1 never matches 11).
    static bool owns(const std::string& list, int index);
    /// `list` with `index` appended: "'0'" + 3 gives "'0';'3'", "" + 2 gives ";'2'".
    static std::string withItem(const std::string& list, int index);
    /// "'3';'1';'2';'0'" for cue 3 with bonuses 1, 2, 0.
    static std::string usedCueText(const CueOffer& cue);
};

}  // namespace bs::server
