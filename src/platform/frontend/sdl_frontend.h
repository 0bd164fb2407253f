#pragma once
// The game's window: an SDL2 window with an SDL_Renderer that draws the
// world through the main camera and every UI canvas on top, and feeds mouse,
// touch, keyboard and window events into the engine. It can also draw into
// an offscreen software surface (no window, no display needed) for tests,
// benchmarks and screenshots.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/frontend.h"
#include "platform/frontend/font_cache.h"
#include "platform/frontend/texture_cache.h"
#include "platform/frontend/view_layout.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace bs {

class Engine;
class GameObject;
class Camera;
class Canvas;

struct SdlFrontendSettings {
    std::string title = "Breakshot";
    int width = 1280;   ///< window (or offscreen surface) size, pixels
    int height = 720;
    /// Draw into a memory surface with the software renderer; no window.
    bool offscreen = false;
    /// Use SDL's software renderer even with a window.
    bool softwareRenderer = false;
    bool fullscreen = false;
    bool vsync = true;
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

class SdlFrontend : public Frontend {
public:
    /// Opens the window (or surface) and the fonts. On failure returns null
    /// and sets `error` to a message for the player (a missing font names
    /// the package that brings it).
    static std::unique_ptr<SdlFrontend> create(const SdlFrontendSettings& settings, std::string& error);
    ~SdlFrontend() override;
    SdlFrontend(const SdlFrontend&) = delete;
    SdlFrontend& operator=(const SdlFrontend&) = delete;

    /// Makes this the engine's frontend and reports its screen size. Not
    /// owned by the engine: while both live, call engine.setFrontend(nullptr)
    /// before destroying the frontend; the frontend never touches the engine
    /// after pollEvents/render, so the engine may also go first.
    void attach(Engine& engine);

    // Frontend
    void pollEvents(Input& input) override;
    void render(Engine& engine) override;
    glm::ivec2 screenSize() const override;
    bool windowShouldClose() const override { return closeRequested_; }

    /// Keeps a copy of the next frame drawn, read back before it is shown. A
    /// window's picture is not there to read once presented (the buffers
    /// swap), so a window's screenshot is always such a kept copy.
    void keepNextFrame();
    /// Writes the last rendered frame as a PNG: for a window the frame kept
    /// by keepNextFrame. False (logged) on failure or with no kept frame.
    bool saveScreenshot(const std::string& path);
    /// RGBA bytes of the last rendered frame, rows top to bottom (tests);
    /// for a window the frame kept by keepNextFrame, empty without one.
    std::vector<uint8_t> readPixels(glm::ivec2& size);

    /// Resizes the window or the offscreen surface (pixels).
    void resize(int width, int height);
    void toggleFullscreen();

    const ViewLayout& layout() const { return layout_; }
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    /// Name of the SDL render driver in use ("software", "opengl", ...).
    std::string rendererName() const;

private:
    SdlFrontend() = default;
    void updateLayout();
    void renderWorld(Engine& engine, Camera& cam);
    void renderCanvas(Engine& engine, Canvas& canvas);
    void renderUiObject(Engine& engine, GameObject& obj, float scale);
    void handleKey(Input& input, int sym, int mod, bool down);
    SDL_Texture* softTexture(int kind);
    /// Draws a lit sphere pixel by pixel on the CPU into a scratch texture
    /// (software renderer: cheaper and finer than a triangle mesh there).
    void drawSphereCpu(int slot, const std::shared_ptr<Texture>& tex, glm::vec2 centre, float radiusPx,
                       const glm::quat& inverseRotation, glm::vec4 tint, bool shading);
    void releaseScratch();

    SdlFrontendSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen target
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<FontCache> fonts_;
    ViewLayout layout_{{1280, 720}, {1280, 720}};
    Engine* engine_ = nullptr;
    bool closeRequested_ = false;
    bool fullscreen_ = false;
    bool textInputOn_ = false;
    bool paused_ = false;
    long long activeFinger_ = -1;
    SDL_Texture* soft_[3] = {nullptr, nullptr, nullptr};  // shadow, highlight, white
    /// The software renderer scales and rasterises slowly: pictures are
    /// resampled once to their drawn size and balls drawn per pixel.
    bool cpuRaster_ = false;
    struct Scratch {
        SDL_Texture* tex = nullptr;
        int size = 0;
    };
    std::vector<Scratch> scratch_;
    std::vector<uint32_t> scratchPixels_;
    std::vector<glm::vec2> linePts_;  // a line's points on the screen, reused
    /// Reduced copies of ball maps for small balls (less shimmer when they
    /// roll), by texture id: width, height, RGBA.
    struct Reduced {
        uint64_t version = 0;
        int w = 0, h = 0;
        std::vector<uint8_t> px;
    };
    std::map<uint64_t, Reduced> reduced_;
    int frame_ = 0;
    bool geometryRefusalLogged_ = false;  // a refused fill is logged once
    bool keepNext_ = false;
    std::vector<uint8_t> kept_;  // RGBA of the kept frame
    glm::ivec2 keptSize_{0, 0};
    std::vector<uint8_t> readBack(glm::ivec2& size);
};

}  // namespace bs
