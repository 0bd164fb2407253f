/*
 * Keeps the free slots as two parallel lists, picks an index by ball number and the count left,
 * and turns the slot taken into a world position. The rule relies on balls being served in the
 * order 1 to 15, as rack() does.
 */
#include "table/rack_slots.h"

#include <cassert>

namespace bs {

RackSlots::RackSlots()
    : rows_{0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 2},
      columns_{0, 0, 1, 0, 2, 0, 1, 2, 3, 1, 2, 3, 0, 4, 1} {}

int RackSlots::indexFor(int number, const Draw& draw) const {
    assert(number >= 1 && number <= 15 && "ball numbers of the rack are 1..15");
    const int n = count();
    assert(n >= 1 && "every ball of the rack needs a free slot");
    auto uniformBelow = [&](int bound) { return bound > 0 ? draw(bound) : 0; };
    switch (number) {
        case 1: return n - 3;
        case 8: return n - 1;
        case 9: return n - 2;
        default: break;
    }
    if (number <= 7) {
        // Ball 2 finds 14 slots and draws from 0..9. The four held back are (4,2), (4,3), (4,4)
        // and (2,1).
        return uniformBelow(n - 4);
    }
    // Sparing the last entry saves corner (4,4) for ball 15.
    return uniformBelow(n - 1);
}

RackSlots::Slot RackSlots::take(int index) {
    assert(index >= 0 && index < count() && "rack slot index out of range");
    const Slot slot{rows_[index], columns_[index]};
    // Erase the same index in both lists, or rows and columns no longer pair up.
    rows_.erase(rows_.begin() + index);
    columns_.erase(columns_.begin() + index);
    return slot;
}

glm::vec3 RackSlots::position(Slot slot, glm::vec3 apex, float radius) {
    // Row 4 lies 7.2 R behind the apex, its columns 0 to 4 at y offsets +4R, +2R, 0, -2R and -4R.
    return {apex.x + 1.8f * radius * static_cast<float>(slot.row),
            apex.y + radius * static_cast<float>(slot.row) -
                2.0f * radius * static_cast<float>(slot.column),
            apex.z};
}

std::vector<glm::vec3> RackSlots::rack(glm::vec3 apex, float radius, const Draw& draw) {
    RackSlots slots;
    std::vector<glm::vec3> out;
    out.reserve(15);
    for (int n = 1; n <= 15; ++n) {
        out.push_back(position(slots.takeFor(n, draw), apex, radius));
    }
    return out;
}

}  // namespace bs
