// Drawing the UI: images (plain, sliced by fill, radial), texts, input fields
// with caret and selection, button tints and clipped scroll views.

#include <algorithm>
#include <cmath>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <glm/gtc/constants.hpp>

#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/log.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/frontend/sdl_frontend.h"

namespace bs {

namespace {

// Paints a canvas by walking its object tree: renderCanvas hands the root object and the canvas
// scale to renderUiObject, which draws the object's image, text and caret and then calls itself
// for the children, so children land on top of their parents. Positions come from screenRect,
// while the scale sizes only fonts and the caret. Pictures and rendered texts come from the
// frontend's caches, so their colour and alpha mods are set again before use. The renderer's clip
// rectangle is shared too: a masking scroll view narrows it for its children and then puts the old
// one back.
SDL_Color toSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Where a text of `size` sits in `rect` (x, y top-left, w, h) for `a`.
glm::vec2 alignIn(glm::vec4 rect, glm::ivec2 size, TextAnchor a) {
    // The anchor's number is read as a cell of a 3 by 3 grid, row by row from the top left: 5
    // gives column 2 and row 1, so right-aligned at middle height. Reordering TextAnchor would
    // break this, and the column taken for text lines in renderUiObject.
    const int i = static_cast<int>(a);
    const int col = i % 3, row = i / 3;
    const float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.z - size.x) * 0.5f : rect.x + rect.z - size.x;
    const float y = row == 0 ? rect.y : row == 1 ? rect.y + (rect.w - size.y) * 0.5f : rect.y + rect.w - size.y;
    // Whole pixels keep an unscaled text texture from being smeared over two pixels: a 50 wide
    // text centred in a 101 wide rect starts at 25, not 25.5.
    return {std::floor(x), std::floor(y)};
}

// Point on the border of `r` (x, y, w, h) in direction `ang` from its centre
// (radians, 0 = right, counter-clockwise, screen y down handled by the caller).
glm::vec2 onRectBorder(glm::vec4 r, float ang) {
    const glm::vec2 c{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
    const glm::vec2 d{std::cos(ang), -std::sin(ang)};
    // tx and ty are the distances along the ray to the vertical and the horizontal sides; the
    // nearer one is the border. In a 100 by 40 rect at 45 degrees they are about 70.7 and 28.3, so
    // the point is 20 right of and 20 above the centre. The 1e9 stands for a side the ray runs
    // parallel to, and avoids dividing by zero.
    const float tx = std::abs(d.x) > 1e-6f ? (r.z * 0.5f) / std::abs(d.x) : 1e9f;
    const float ty = std::abs(d.y) > 1e-6f ? (r.w * 0.5f) / std::abs(d.y) : 1e9f;
    return c + d * std::min(tx, ty);
}

}  // namespace

void SdlFrontend::renderCanvas(Engine& engine, Canvas& canvas) {
    renderUiObject(engine, canvas.gameObject(), canvas.scaleFactor());
}

// The drawing order is image, text, caret, children. An object without a RectTransform paints
// nothing itself, but its children are still visited.
void SdlFrontend::renderUiObject(Engine& engine, GameObject& obj, float scale) {
    // Returning here drops the whole subtree, since the children are reached only from the end of
    // this method.
    if (!obj.activeInHierarchy()) return;
    RectTransform* rt = obj.getComponent<RectTransform>();
    Button* button = obj.getComponent<Button>();
    // The tint reaches only the image and text on the button's own object; it is not passed down,
    // so a label on a child object keeps its own colour.
    const Color stateTint = button ? button->stateColor() : Color::white;

    if (rt) {
        const glm::vec4 r = rt->screenRect();
        if (auto* img = obj.getComponent<Image>(); img && img->isActiveAndEnabled()) {
            const SDL_Color col = toSdl(img->color * stateTint);
            SDL_Texture* tex = img->sprite.valid() ? textures_->get(img->sprite.texture) : nullptr;
            glm::vec4 dst = r;
            const glm::vec4 sr = img->sprite.rect;
            // The smaller ratio makes the whole sprite fit, and the spare room is split evenly. A
            // 200 by 100 sprite in a 100 by 100 rect gets k = 0.5 and is drawn 100 by 50, moved
            // down by 25. The size test keeps the ratios from dividing by zero.
            if (tex && img->preserveAspect && sr.z > 0 && sr.w > 0) {
                const float k = std::min(r.z / sr.z, r.w / sr.w);
                dst = {r.x + (r.z - sr.z * k) * 0.5f, r.y + (r.w - sr.w * k) * 0.5f, sr.z * k, sr.w * k};
            }
            const float fill = std::clamp(img->fillAmount, 0.f, 1.f);
            if (tex) {
                SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
                SDL_SetTextureAlphaMod(tex, col.a);
            }
            if (img->type == ImageType::Filled && img->fillMethod == FillMethod::Radial360) {
                // A fan from the centre, starting at the origin side and
                // sweeping `fill` of a full turn.
                if (fill > 0.f) {
                    // Angles use the sense of onRectBorder, so the origins 0, 1, 2 and 3 start at
                    // the bottom, right, top and left. Growing angles run counter-clockwise, which
                    // is why a clockwise fill needs a negative dir.
                    const float startAng = (img->fillOrigin == 0   ? -90.f
                                            : img->fillOrigin == 1 ? 0.f
                                            : img->fillOrigin == 2 ? 90.f
                                                                   : 180.f);
                    const float dir = img->fillClockwise ? -1.f : 1.f;
                    // A full turn has 96 steps of 3.75 degrees. A quarter filled clockwise from
                    // the top takes 24 steps and runs from 90 down to 0 degrees, covering the
                    // upper right; small fills still get 4 steps.
                    const int steps = std::max(4, static_cast<int>(96 * fill));
                    std::vector<SDL_Vertex> v;
                    const glm::vec2 c{dst.x + dst.z * 0.5f, dst.y + dst.w * 0.5f};
                    // Held to 0..1: the renderer refuses the whole fan when
                    // one coordinate is out of range, and a point on the
                    // rect's edge can come out a rounding below 0 (the ring
                    // then vanished for that frame, or at that window size).
                    auto uvOf = [&](glm::vec2 p) {
                        // Takes a point in the drawn rect back to the sprite's part of its
                        // texture, then divides by the whole texture's size. For a sprite 32 wide
                        // at x 64 in a 128 wide texture, the middle gives (64 + 16) / 128 = 0.625.
                        const float u = (sr.x + (p.x - dst.x) / dst.z * sr.z) / (tex ? img->sprite.texture->width() : 1);
                        const float vv = (sr.y + (p.y - dst.y) / dst.w * sr.w) / (tex ? img->sprite.texture->height() : 1);
                        return SDL_FPoint{std::clamp(u, 0.f, 1.f), std::clamp(vv, 0.f, 1.f)};
                    };
                    // The tint rides on the vertex colours: not every renderer
                    // applies a texture's colour mod to geometry.
                    const SDL_Color vc = col;
                    // The mods set further up are undone here, or a renderer that does apply them
                    // to geometry would tint the picture twice.
                    if (tex) {
                        SDL_SetTextureColorMod(tex, 255, 255, 255);
                        SDL_SetTextureAlphaMod(tex, 255);
                    }
                    glm::vec2 prev = onRectBorder(dst, glm::radians(startAng));
                    for (int k = 1; k <= steps; ++k) {
                        const float a = glm::radians(startAng + dir * 360.f * fill * k / steps);
                        const glm::vec2 p = onRectBorder(dst, a);
                        v.push_back({{c.x, c.y}, vc, uvOf(c)});
                        v.push_back({{prev.x, prev.y}, vc, uvOf(prev)});
                        v.push_back({{p.x, p.y}, vc, uvOf(p)});
                        prev = p;
                    }
                    // The draw call stands first in the condition so that it runs on every frame;
                    // the flag holds back only the log message.
                    if (SDL_RenderGeometry(renderer_, tex, v.data(), static_cast<int>(v.size()), nullptr, 0) != 0 &&
                        !geometryRefusalLogged_) {
                        geometryRefusalLogged_ = true;
                        log::error("frontend filled image", obj.name() + ": " + SDL_GetError());
                    }
                }
            } else {
                SDL_FRect d{dst.x, dst.y, dst.z, dst.w};
                SDL_Rect s{static_cast<int>(sr.x), static_cast<int>(sr.y), static_cast<int>(sr.z), static_cast<int>(sr.w)};
                // Source and target shrink by the same share, so the picture is cut off rather
                // than squashed. With a 200 wide target, a 100 wide sprite and a fill of 0.3, 60
                // target pixels show 30 source pixels; from the right, the target starts 140
                // further on and the source 70. Methods other than Horizontal and Radial360 fill
                // vertically.
                if (img->type == ImageType::Filled) {
                    if (img->fillMethod == FillMethod::Horizontal) {
                        d.w = dst.z * fill;
                        const int sw = static_cast<int>(std::lround(sr.z * fill));
                        if (img->fillOrigin == 1) {
                            d.x = dst.x + dst.z - d.w;
                            s.x = static_cast<int>(sr.x + sr.z) - sw;
                        }
                        s.w = sw;
                    } else {
                        d.h = dst.w * fill;
                        const int sh = static_cast<int>(std::lround(sr.w * fill));
                        if (img->fillOrigin == 0) {  // from the bottom
                            d.y = dst.y + dst.w - d.h;
                            s.y = static_cast<int>(sr.y + sr.w) - sh;
                        }
                        s.h = sh;
                    }
                }
                if (d.w > 0.f && d.h > 0.f) {
                    // Only Simple images use resampled copies: a filled one changes its drawn size
                    // with fillAmount and would ask for another copy at each step.
                    if (tex && cpuRaster_ && img->type == ImageType::Simple) {
                        // Software: a copy resampled to the drawn size blits unscaled.
                        const SDL_Rect di{static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y)),
                                          static_cast<int>(std::lround(d.w)), static_cast<int>(std::lround(d.h))};
                        SDL_Texture* scaled = textures_->getScaled(img->sprite.texture, {s.x, s.y, s.w, s.h}, di.w, di.h);
                        if (scaled) {
                            SDL_SetTextureColorMod(scaled, col.r, col.g, col.b);
                            SDL_SetTextureAlphaMod(scaled, col.a);
                            SDL_RenderCopy(renderer_, scaled, nullptr, &di);
                        }
                    } else if (tex) {
                        // A tiny fill can round the source to nothing while the target still has
                        // some width: 0.04 of a 10 pixel sprite is 0 pixels. Nothing is drawn
                        // then.
                        if (s.w > 0 && s.h > 0) SDL_RenderCopyF(renderer_, tex, &s, &d);
                    } else {
                        // Reached without a valid sprite and also when the cache returned no
                        // texture; the rect is then filled with the tinted colour.
                        SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
                        SDL_RenderFillRectF(renderer_, &d);
                    }
                }
            }
        }
        if (auto* txt = obj.getComponent<Text>(); txt && txt->isActiveAndEnabled() && !txt->text.empty()) {
            int px = std::max(4, static_cast<int>(std::lround(txt->fontSize * scale)));
            const int wrapW = txt->wrap ? std::max(1, static_cast<int>(r.z)) : 0;
            if (txt->bestFit) {
                const int minPx = std::max(4, static_cast<int>(std::lround(txt->bestFitMin * scale)));
                // Shrinks by a tenth, at least one pixel, until the text fits with a pixel to
                // spare: 40, 36, 33, 30, 27 and so on. The loop stops at minPx even if the text is
                // still too big.
                while (px > minPx) {
                    const glm::ivec2 m = fonts_->measure(txt->text, px, txt->bold, wrapW);
                    if (m.x <= r.z + 1 && m.y <= r.w + 1) break;
                    px = std::max(minPx, px - std::max(1, px / 10));
                }
            }
            // This aligns the lines of a wrapped text against each other inside its texture;
            // alignIn later places that texture as a block in the rect. Both follow the same
            // anchor.
            const int column = static_cast<int>(txt->alignment) % 3;
            const FontCache::Rendered out =
                fonts_->render(txt->text, px, txt->bold, wrapW,
                               column == 0 ? FontCache::Align::Left : column == 1 ? FontCache::Align::Center : FontCache::Align::Right);
            if (out.texture) {
                const SDL_Color col = toSdl(txt->color * stateTint);
                SDL_SetTextureColorMod(out.texture, col.r, col.g, col.b);
                SDL_SetTextureAlphaMod(out.texture, col.a);
                const glm::vec2 at = alignIn(r, out.size, txt->alignment);
                const SDL_FRect d{at.x, at.y, float(out.size.x), float(out.size.y)};
                SDL_RenderCopyF(renderer_, out.texture, nullptr, &d);
            }
        }
        if (auto* field = obj.getComponent<InputField>(); field && field->isFocused()) {
            // Caret and selection drawn over the field's text label.
            Text* label = field->textComponent.get();
            RectTransform* lrt = label ? label->gameObject().getComponent<RectTransform>() : nullptr;
            if (label && lrt) {
                const glm::vec4 lr = lrt->screenRect();
                const int px = std::max(4, static_cast<int>(std::lround(label->fontSize * scale)));
                const std::string shown = field->displayText();
                const std::vector<int> stops = fonts_->caretStops(shown, px, label->bold);
                // An empty field is measured as a space to get a line height for the caret, while
                // the width given to alignIn stays 0, so the caret stands where the first letter's
                // alignment puts it.
                const glm::ivec2 m = fonts_->measure(shown.empty() ? std::string(" ") : shown, px, label->bold, 0);
                const glm::vec2 at = alignIn(lr, {shown.empty() ? 0 : m.x, m.y}, label->alignment);
                auto xAt = [&](int cp) { return at.x + stops[std::clamp(cp, 0, static_cast<int>(stops.size()) - 1)]; };
                // A selection can run backwards, with the caret before its anchor; sorting the
                // ends keeps the rectangle's width from turning negative.
                const int a = std::min(field->caret(), field->selectionAnchor());
                const int b = std::max(field->caret(), field->selectionAnchor());
                if (a != b) {
                    const SDL_FRect sel{xAt(a), at.y, xAt(b) - xAt(a), float(m.y)};
                    SDL_SetRenderDrawColor(renderer_, 80, 140, 255, 110);
                    SDL_RenderFillRectF(renderer_, &sel);
                }
                // Shown for 30 frames and hidden for 30, so the blink follows the frame rate: half
                // a second each at 60 frames a second.
                if ((frame_ / 30) % 2 == 0) {
                    const SDL_Color cc = toSdl(label->color);
                    SDL_SetRenderDrawColor(renderer_, cc.r, cc.g, cc.b, 255);
                    const SDL_FRect caret{xAt(field->caret()), at.y, std::max(1.f, scale * 2.f), float(m.y)};
                    SDL_RenderFillRectF(renderer_, &caret);
                }
            }
        }
    }

    // Children, clipped to a scroll view's viewport when it masks.
    ScrollRect* scroll = obj.getComponent<ScrollRect>();
    // Read before any change, so that the end of this call can restore what the parent had set.
    // The object's own image and text are already drawn under the parent's clip.
    SDL_Rect oldClip{};
    const bool hadClip = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    if (hadClip) SDL_RenderGetClipRect(renderer_, &oldClip);
    bool clipped = false;
    if (scroll && scroll->mask && scroll->isActiveAndEnabled()) {
        RectTransform* view = scroll->viewport.get() ? scroll->viewport.get() : rt;
        if (view) {
            const glm::vec4 v = view->screenRect();
            SDL_Rect clip{static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y)),
                          static_cast<int>(std::ceil(v.z)), static_cast<int>(std::ceil(v.w))};
            // Inside another masked view only the overlap may show, or an inner list could paint
            // outside the outer one.
            if (hadClip) {
                SDL_Rect inter{};
                if (!SDL_IntersectRect(&clip, &oldClip, &inter)) inter = {clip.x, clip.y, 0, 0};
                clip = inter;
            }
            // SDL treats an empty clip as "no clip": keep a one-pixel one instead.
            if (clip.w <= 0 || clip.h <= 0) clip = {-10, -10, 1, 1};
            SDL_RenderSetClipRect(renderer_, &clip);
            clipped = true;
        }
    }
    Transform& t = obj.transform();
    // Later children paint over earlier ones.
    for (int i = 0; i < t.childCount(); ++i) renderUiObject(engine, t.child(i)->gameObject(), scale);
    // Siblings drawn after this object must not inherit its clip; a null rectangle turns clipping
    // off when none was active before.
    if (clipped) SDL_RenderSetClipRect(renderer_, hadClip ? &oldClip : nullptr);
}

}  // namespace bs
