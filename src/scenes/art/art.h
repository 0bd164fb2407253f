#pragma once
// The game's pictures and sounds, all made by the program at first use and
// kept for the life of the process (every call after the first returns the
// cached result). Nothing here needs a display or an audio device, so the
// headless client and the tests get the same pixels and samples.

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/audio_clip.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"

namespace bs::art {

/// Face of ball `number` (0 = cue ball, 1..7 solids, 8 the eight, 9..15
/// stripes) as an equirectangular map for a SphereRenderer: u runs once round
/// the ball's equator, v from pole to pole. 512×256 RGBA. Shared, never null.
std::shared_ptr<Texture> ballTexture(int number);

/// Flat, lit picture of ball `number` (0..15) seen from the front, for the
/// potted-balls tray and other UI. 64×64 px, pivot at the centre.
Sprite ballIcon(int number);

/// Top view of the table for table picture `tableNumber` (any int; each of
/// 1..8 has its own cloth colour, others wrap): felt, wooden rails, diamonds
/// and pocket holes placed on the table geometry. pixelsPerUnit is set so the
/// sprite drawn at the world origin matches the cushions and pockets.
Sprite tableSprite(int tableNumber);

/// Picture of cue `cueIndex` (0..7 distinct; others wrap), butt on the left,
/// tip on the right, pivot at the tip. pixelsPerUnit makes it about 9 world
/// units long.
Sprite cueSprite(int cueIndex);

/// Player portrait `index` (any int, wraps over the set), 128×128 px round.
Sprite avatarSprite(int index);

/// Named UI picture. Names: "white", "circle", "ring", "power_bar",
/// "power_fill", "power_handle", "spin_ball", "spin_dot", "pocket_button",
/// "pocket_marker", "ball_in_hand", "limits", "bubble", "clock_ring",
/// "avatar_frame", "banner_win", "banner_lose", "tray", "panel", "prize_panel"
/// (a 260×52 plate in the "panel" look), "button", "button_danger" (the
/// button in red, for what cannot be taken back),
/// "solids_message", "stripes_message", "aim_circle", "line_dot", "hint",
/// "hint_left" and "hint_right" (a hint plate, pointing left or right),
/// "fine_aim_0".."fine_aim_3" (the fine-aim wheel rolled by quarter ridges).
/// An unknown name is a programmer mistake and asserts.
Sprite uiSprite(std::string_view name);
/// The group message with its own words ("PLAYER 2 IS STRIPES") beside a
/// ball of the group.
Sprite ballsMessageSprite(bool solids, const std::string& words);

/// Named sound, 44.1 kHz mono 16-bit. Names: "ball_click", "pocket",
/// "cushion", "return_roll", "strike", "clock_tick", "turn_start",
/// "match_start", "foul", "game_over", "coins". Unknown names assert.
AudioClip sound(std::string_view name);

}  // namespace bs::art
