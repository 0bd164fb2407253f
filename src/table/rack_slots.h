#pragma once
// The fifteen places of the rack and the rule that hands them to the balls.
//
// A slot is (row, column): row 0 is the apex, row 4 the back row, column
// 0..row. The slots start in a fixed list; each ball takes one entry, which is
// removed. Ball 1 always takes the entry three from the end, the eight the
// last, ball 9 the one before last; balls 2-7 draw from all but the last four
// entries and balls 10-15 from all but the last. Because of that list order
// balls 1 and 15 end in the two back corners, the eight in the middle of the
// third row and ball 9 beside the ball-15 corner; the others are shuffled.

#include <functional>
#include <vector>

#include <glm/vec3.hpp>

namespace bs {

class RackSlots {
public:
    struct Slot {
        int row;
        int column;
    };

    /// Draws a uniform integer in [0, bound); only called with bound >= 1.
    using Draw = std::function<int(int bound)>;

    /// The full list of 15 slots in its starting order.
    RackSlots();

    /// Slots not yet taken.
    int count() const { return static_cast<int>(rows_.size()); }

    /// Which list index ball `number` (1..15) takes with `count()` slots left.
    /// Calls `draw` only for balls 2-7 and 10-15 and only with a non-empty
    /// range; an empty range gives index 0 without a draw.
    int indexFor(int number, const Draw& draw) const;

    /// Takes the slot at list index `index` (0 <= index < count()) off the list.
    Slot take(int index);

    /// Takes the slot for ball `number`: indexFor, then take.
    Slot takeFor(int number, const Draw& draw) { return take(indexFor(number, draw)); }

    /// World position of a slot: rows 1.8 R apart along +x, balls one diameter
    /// apart along -y within a row, each row centred on the apex's y.
    static glm::vec3 position(Slot slot, glm::vec3 apex, float radius);

    /// All 15 positions of one rack (entry n-1 for ball n), drawing with `draw`.
    static std::vector<glm::vec3> rack(glm::vec3 apex, float radius, const Draw& draw);

private:
    std::vector<int> rows_;
    std::vector<int> columns_;
};

}  // namespace bs
