#pragma once
// Fonts and rendered texts for the UI. Texts are drawn white and tinted at
// draw time; a rendered text is kept while it is drawn and dropped a few
// frames after it stops being used.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace bs {

class FontCache {
public:
    /// Fails (null, with `error` set) when a font file cannot be opened.
    /// `renderer` must outlive the cache.
    static std::unique_ptr<FontCache> open(SDL_Renderer* renderer, std::string regularPath, std::string boldPath,
                                           std::string& error);
    FontCache& operator=(const FontCache&) = delete;
    FontCache(const FontCache&) = delete;
    ~FontCache();

    struct Rendered {
        SDL_Texture* texture = nullptr;  ///< owned by the cache; nullptr for empty text
        glm::ivec2 size{0};              ///< pixels
    };
    enum class Align { Left, Center, Right };
    /// `text` at `pixelSize`, wrapped at `wrapWidth` pixels (0 = no wrapping),
    /// the lines of a wrapped text aligned by `align`.
    Rendered render(const std::string& text, int pixelSize, bool bold, int wrapWidth, Align align = Align::Left);
    /// Size of `text` without rendering it (pixels).
    glm::ivec2 measure(const std::string& text, int pixelSize, bool bold, int wrapWidth);
    /// Pixel x offset of each code point boundary of a single line (size = code points + 1).
    std::vector<int> caretStops(const std::string& text, int pixelSize, bool bold);

    /// Ages cached texts; call once per frame.
    void endFrame();

private:
    FontCache(SDL_Renderer* renderer, std::string regular, std::string bold);
    TTF_Font* font(int pixelSize, bool bold);

    SDL_Renderer* renderer_;
    std::string regularPath_, boldPath_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    struct Cached {
        Rendered r;
        int lastUsed = 0;
    };
    std::map<std::tuple<std::string, int, bool, int, int>, Cached> texts_;
    int frame_ = 0;
};

}  // namespace bs
