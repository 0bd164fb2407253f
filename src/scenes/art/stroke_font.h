#pragma once
// A bold, round-ended stroke font for the numbers on the balls and the words
// on banners and messages. Glyphs are polylines, so text can be evaluated as
// a distance field at any point — also on the curved surface of a ball — and
// needs no font file and no display.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace bs::art {

/// Digits, capital letters, space and "!'.,-". Glyph space: the cap height
/// is 1, y grows up, the baseline is y = 0.
class StrokeFont {
public:
    /// The shared font (built once).
    static const StrokeFont& get();

    /// True when `c` has a glyph (lower-case letters map to capitals).
    bool has(char c) const;
    /// Advance width of `text` in glyph units (cap height 1), including the
    /// letter spacing `tracking` between glyphs.
    float width(std::string_view text, float tracking = 0.18f) const;
    /// Distance (glyph units) from `p` to the centre line of `text` laid out
    /// with its left baseline end at the origin. Subtract half the stroke
    /// width to get a filled shape. A text with no strokes is far away.
    float distance(std::string_view text, glm::vec2 p, float tracking = 0.18f) const;
    /// Box round every stroke point of `text` laid out as for distance():
    /// min x, min y, max x, max y in glyph units. distance() is never less
    /// than the distance to this box. A text with no strokes gives an empty
    /// box (min above max).
    glm::vec4 bounds(std::string_view text, float tracking = 0.18f) const;

private:
    StrokeFont();
    struct Glyph {
        float advance = 0.6f;
        std::vector<std::vector<glm::vec2>> strokes;
    };
    const Glyph* glyph(char c) const;
    std::vector<Glyph> glyphs_;  // indexed by character code 0..127
};

}  // namespace bs::art
