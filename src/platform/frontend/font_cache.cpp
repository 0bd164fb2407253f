/*
 * Loads two font files through SDL_ttf and turns strings into textures for one renderer. open
 * checks both files and is the way in, since the constructor does no checking. Drawing goes
 * through render, which looks in texts_ first and asks font for a typeface on a miss; measure and
 * caretStops use the same fonts but neither fill nor refresh texts_. endFrame advances the frame
 * counter that render stamps on each text it returns, and old stamps decide what is dropped.
 */
#include "platform/frontend/font_cache.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/engine/log.h"

namespace bs {

namespace {
bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
}  // namespace

std::unique_ptr<FontCache> FontCache::open(SDL_Renderer* renderer, std::string regularPath, std::string boldPath,
                                         std::string& error) {
    // Checked before SDL_ttf starts, so the message can name the exact path that is missing.
    for (const std::string* p : {&regularPath, &boldPath}) {
        if (!readable(*p)) {
            error = "font file " + *p + " is missing; install the Debian package fonts-dejavu-core";
            return nullptr;
        }
    }
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("font library failed to start: ") + TTF_GetError();
        return nullptr;
    }
    std::unique_ptr<FontCache> cache(new FontCache(renderer, std::move(regularPath), std::move(boldPath)));
    // Trial load in both weights: a file can be readable and still not be a font. The two fonts
    // stay in fonts_ for later use.
    if (!cache->font(24, false) || !cache->font(24, true)) {
        error = "font files could not be opened (" + std::string(TTF_GetError()) +
                "); reinstall the Debian package fonts-dejavu-core";
        return nullptr;
    }
    return cache;
}

FontCache::FontCache(SDL_Renderer* renderer, std::string regular, std::string bold)
    : renderer_(renderer), regularPath_(std::move(regular)), boldPath_(std::move(bold)) {}

// Runs while the renderer still exists, because the textures belong to it.
FontCache::~FontCache() {
    for (auto& [k, c] : texts_)
        if (c.r.texture) SDL_DestroyTexture(c.r.texture);
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

TTF_Font* FontCache::font(int pixelSize, bool bold) {
    // Sizes outside 4 to 400 share the font of the nearest limit, so a request for 2 gives the
    // font of size 4.
    pixelSize = std::clamp(pixelSize, 4, 400);
    auto key = std::make_pair(pixelSize, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont((bold ? boldPath_ : regularPath_).c_str(), pixelSize);
    if (!f) log::error("font open failed", TTF_GetError());
    // A failed open is stored as null too, so the error is logged once per size and weight instead
    // of on each draw.
    fonts_[key] = f;
    return f;
}

glm::ivec2 FontCache::measure(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
    TTF_Font* f = font(pixelSize, bold);
    // Empty text still has the height of one line, so a layout does not collapse around it.
    if (!f || text.empty()) return {0, f ? TTF_FontHeight(f) : 0};
    if (wrapWidth <= 0 && text.find('\n') == std::string::npos) {
        int w = 0, h = 0;
        TTF_SizeUTF8(f, text.c_str(), &w, &h);
        return {w, h};
    }
    // Wrapped size: lay out the lines the way the renderer does.
    TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_LEFT);
    // A width of 0 breaks at newlines alone. Negative widths are raised to 0, since the cast to
    // unsigned would make them huge.
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(std::max(0, wrapWidth)));
    if (!s) return {0, 0};
    glm::ivec2 size{s->w, s->h};
    SDL_FreeSurface(s);
    return size;
}

FontCache::Rendered FontCache::render(const std::string& text, int pixelSize, bool bold, int wrapWidth, Align align) {
    if (text.empty()) return {};
    auto key = std::make_tuple(text, pixelSize, bold, wrapWidth, static_cast<int>(align));
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        // The new stamp keeps the text alive. Callers should ask again each frame, as endFrame may
        // destroy a texture they held on to.
        it->second.lastUsed = frame_;
        return it->second.r;
    }
    TTF_Font* f = font(pixelSize, bold);
    if (!f) return {};
    const SDL_Color white{255, 255, 255, 255};
    // Alignment is a setting of the shared font, left over from the last call, so it is set again
    // before rendering.
    TTF_SetFontWrappedAlign(f, align == Align::Center  ? TTF_WRAPPED_ALIGN_CENTER
                               : align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                       : TTF_WRAPPED_ALIGN_LEFT);
    SDL_Surface* s = wrapWidth > 0 || text.find('\n') != std::string::npos
                         ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(std::max(0, wrapWidth)))
                         : TTF_RenderUTF8_Blended(f, text.c_str(), white);
    if (!s) return {};
    Rendered r;
    r.texture = SDL_CreateTextureFromSurface(renderer_, s);
    r.size = {s->w, s->h};
    SDL_FreeSurface(s);
    if (r.texture) SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
    texts_[key] = Cached{r, frame_};
    return r;
}

std::vector<int> FontCache::caretStops(const std::string& text, int pixelSize, bool bold) {
    std::vector<int> stops{0};
    TTF_Font* f = font(pixelSize, bold);
    if (!f) return stops;
    // Each pass takes one UTF-8 code point: its first byte plus the continuation bytes (10xxxxxx).
    // A one-byte letter followed by a two-byte one gives three stops from three bytes.
    for (size_t i = 0; i < text.size();) {
        size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        int w = 0, h = 0;
        // The whole prefix is measured, not the single character, so kerning between neighbours is
        // included.
        TTF_SizeUTF8(f, text.substr(0, j).c_str(), &w, &h);
        stops.push_back(w);
        i = j;
    }
    return stops;
}

void FontCache::endFrame() {
    ++frame_;
    // Texts not drawn for a second are dropped (a clock's countdown makes a
    // new text every second; a chat log keeps its lines while it shows them).
    for (auto it = texts_.begin(); it != texts_.end();) {
        // A text last drawn in frame 100 survives while frame_ is 160 and goes when it reaches
        // 161.
        if (frame_ - it->second.lastUsed > 60) {
            if (it->second.r.texture) SDL_DestroyTexture(it->second.r.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace bs
