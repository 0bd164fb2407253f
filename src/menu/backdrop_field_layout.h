#pragma once
// Where the start and menu screens' title and panels go so that none lies on
// a pocket of the backdrop table.
//
// While the table stands upright (a tall screen) each named piece is centred
// across the playing field at a share of its half-length from its middle, and
// shrunk (never grown), its lettering with it, to the width inside the rails
// less a border and to its share of the field's length, so nothing lies on a
// rail or a pocket. Where the shrink leaves a button too small for a finger,
// the piece shrinks less, up to the width inside the rails, and past that the
// button itself grows about its middle.
//
// While it lies level (a wide screen) a piece given a box on the field is
// shrunk (never grown) to fit that box whole, its children included, and
// centred in it; the boxes are chosen clear of the six pockets. A piece
// without one returns to where the scene put it, and so does every piece
// when a box could hold one only with buttons much too small for a finger (a
// very small screen): a finger's reach comes before the pockets.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class CentredBackdrop;
class RectTransform;
class Text;

class BackdropFieldLayout : public Component {
public:
    struct Piece {
        /// Every object of this name under the backdrop's parent.
        std::string name;
        /// Where along the playing field its pivot goes: -1 the field's bottom
        /// end, 0 the middle, 1 its top end.
        float along = 0.0f;
        /// The piece's own point put there, up its height: 0.5 its middle, 1 its top edge.
        float pivotY = 0.5f;
        /// The most of the field's length the piece may take (0: no limit).
        float length = 0.0f;
        /// On a wide screen, the box it goes in, as shares of the level field
        /// from its bottom-left: left, bottom, right, top. Empty: the scene's place.
        glm::vec4 wide{0.0f};
        /// Laid along the field when the table stands upright; false: left
        /// where the scene put it there.
        bool upright = true;
        /// On a wide screen with height to spare above the table, the piece
        /// goes there instead of in its box when the room holds it at
        /// `roomyScale` of its size or more...
        bool aboveWhenRoomy = false;
        /// ...and then every piece with a roomy box takes that box instead.
        glm::vec4 wideRoomy{0.0f};
    };
    /// How far past its box a piece may grow to keep its buttons a
    /// finger's size (as a share of the scale that fits the box) before the
    /// whole screen returns to the scene's layout.
    float touchSlack = 1.12f;
    /// The least share of its size a piece keeps above the table.
    float roomyScale = 0.4f;
    std::vector<Piece> pieces;
    /// A piece held to the screen's edge that takes another place on a tall screen.
    struct Move {
        std::string name;
        glm::vec2 anchor{0.5f}, pivot{0.5f}, position{0.0f}, size{0.0f};
    };
    std::vector<Move> moves;
    /// Kept free between a piece and the rails along the table, canvas units.
    float border = 10.0f;
    /// The least a button's shorter side may come to, screen pixels.
    float minTouchPx = 40.0f;

    void Start() override;
    void LateUpdate() override;

private:
    struct Placed {
        Ref<RectTransform> rect;
        float along, pivotY, length;
        glm::vec4 wide;
        bool upright;
        bool aboveWhenRoomy;
        glm::vec4 wideRoomy;
        float smallestButton;  // the shortest side of any button in it, canvas units (0: none)
        const Move* move;      // set for a piece moved rather than laid along the field
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
        std::vector<std::pair<Ref<Text>, int>> fonts;  // each text below it and its own size
        std::vector<std::pair<Ref<RectTransform>, glm::vec2>> buttons;  // each pinned button in it and its own size
    };
    void collect();
    void apply(bool tall);
    /// Shrinks `rt` to fit `box` (canvas units from the backdrop's parent's
    /// middle: x, y of its bottom-left, width, height) and centres it there.
    /// Without `place` it only answers the scale it would take.
    float fitInBox(const Placed& p, RectTransform& rt, glm::vec4 box, bool place = true) const;
    /// Grows each of `p`'s buttons that `scale` leaves under minTouchPx to that size.
    void growButtons(const Placed& p, const RectTransform& rt, float scale) const;
    /// The least scale at which `p`'s buttons keep minTouchPx (0: no buttons).
    float touchScale(const Placed& p, const RectTransform& rt) const;
    std::vector<Placed> placed_;
    int appliedTall_ = -1;  // -1 before the first frame
    glm::vec4 appliedField_{0.0f};
};

}  // namespace bs
