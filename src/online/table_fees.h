#pragma once
// The stake of each table (coins each player puts in; the winner takes twice
// it). The server keeps the list that counts; this one is what the menu shows
// before the catalogue has been read.

#include <array>

namespace bs::online {

inline constexpr std::array<int, 9> kTableFees{0, 25, 50, 100, 250, 500, 1000, 2500, 5000};

/// Fee of table `table` (1..8); 0 for practice or an unknown table.
constexpr int tableFee(int table) {
    return table >= 1 && table < static_cast<int>(kTableFees.size()) ? kTableFees[static_cast<size_t>(table)] : 0;
}

}  // namespace bs::online
