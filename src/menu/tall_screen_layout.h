#pragma once
// Where the start and menu screens' title and panels go while the backdrop
// table stands upright (a tall screen): each named piece is centred across
// the playing field at a share of its half-length from its middle, and shrunk
// (never grown), its lettering with it, to the width inside the rails less a
// border and to its share of the field's length, so nothing lies on a rail or a pocket. On a wide screen every piece returns to where the scene put it.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class CentredBackdrop;
class RectTransform;
class Text;

class TallScreenLayout : public Component {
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
    };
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
        float smallestButton;  // the shortest side of any button in it, canvas units (0: none)
        const Move* move;      // set for a piece moved rather than laid along the field
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
        std::vector<std::pair<Ref<Text>, int>> fonts;  // each text below it and its own size
    };
    void collect();
    void apply(bool tall);
    std::vector<Placed> placed_;
    int appliedTall_ = -1;  // -1 before the first frame
    glm::vec4 appliedField_{0.0f};
};

}  // namespace bs
