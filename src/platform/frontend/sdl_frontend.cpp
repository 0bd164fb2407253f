// Window, renderer and events of the SDL frontend. Drawing of the world and
// the UI lives in sdl_frontend_world.cpp and sdl_frontend_ui.cpp.

#include "platform/frontend/sdl_frontend.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"
#include "platform/engine/log.h"
#include "platform/engine/scroll_rect.h"

namespace bs {

// Builds the parts in order of dependence: surface or window, renderer, then the caches that make
// textures with it. On a failed step the early return destroys f, and the destructor releases the
// handles set so far.
std::unique_ptr<SdlFrontend> SdlFrontend::create(const SdlFrontendSettings& settings, std::string& error) {
    std::unique_ptr<SdlFrontend> f(new SdlFrontend());
    f->settings_ = settings;
    const int w = std::max(1, settings.width), h = std::max(1, settings.height);
    if (settings.offscreen) {
        // Offscreen drawing goes to plain memory, so neither a window nor the video subsystem is
        // needed.
        f->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!f->surface_) {
            error = std::string("could not create the drawing surface: ") + SDL_GetError();
            return nullptr;
        }
        f->renderer_ = SDL_CreateSoftwareRenderer(f->surface_);
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("could not start the video system: ") + SDL_GetError();
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as finger events only
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        f->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!f->window_) {
            error = std::string("could not open the window: ") + SDL_GetError();
            return nullptr;
        }
        f->fullscreen_ = settings.fullscreen;
        SDL_SetWindowMinimumSize(f->window_, 320, 180);
        if (!settings.softwareRenderer) {
            Uint32 rflags = SDL_RENDERER_ACCELERATED | (settings.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
            f->renderer_ = SDL_CreateRenderer(f->window_, -1, rflags);
        }
        // Reached both when software was asked for and when the accelerated renderer could not be
        // made, so a machine without usable graphics drivers still gets a picture.
        if (!f->renderer_) {
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            f->renderer_ = SDL_CreateRenderer(f->window_, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (!f->renderer_) {
        error = std::string("could not create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    // Fills and lines ignore their alpha unless the renderer blends.
    SDL_SetRenderDrawBlendMode(f->renderer_, SDL_BLENDMODE_BLEND);
    f->textures_ = std::make_unique<TextureCache>(f->renderer_);
    f->fonts_ = FontCache::open(f->renderer_, settings.fontPath, settings.boldFontPath, error);
    if (!f->fonts_) return nullptr;
    // Taken from the renderer really obtained, not from the settings, because the fallback above
    // may have chosen software.
    f->cpuRaster_ = f->rendererName() == "software";
    // No engine is attached yet, so this just computes layout_; attach passes the size on.
    f->updateLayout();
    log::info("frontend renderer", f->rendererName());
    return f;
}

// Textures go before the renderer that made them, and the renderer before the surface or window it
// draws to. Changing this order would leave SDL calls working on freed objects.
SdlFrontend::~SdlFrontend() {
    for (SDL_Texture*& t : soft_)
        if (t) SDL_DestroyTexture(t);
    releaseScratch();
    fonts_.reset();
    textures_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

std::string SdlFrontend::rendererName() const {
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) return info.name;
    return "none";
}

void SdlFrontend::attach(Engine& engine) {
    // The engine is kept by pointer and not owned, so it must stay alive while events are polled
    // or the layout changes.
    engine_ = &engine;
    engine.setFrontend(this);
    engine.setScreenSize(layout_.viewportSize());
}

glm::ivec2 SdlFrontend::screenSize() const { return layout_.viewportSize(); }

// Recomputes the mapping between window, drawing area and viewport, and tells the engine its new
// screen size. It has to run after anything that changes the window or surface.
void SdlFrontend::updateLayout() {
    // The settings are a starting value, replaced below by the real size of the window or surface.
    glm::ivec2 win{settings_.width, settings_.height}, draw = win;
    if (window_) {
        SDL_GetWindowSize(window_, &win.x, &win.y);
        // On a high-DPI screen the two sizes differ, for example an 800x600 window with 1600x1200
        // pixels of output. Mouse events use the first and drawing the second, so the layout needs
        // both.
        SDL_GetRendererOutputSize(renderer_, &draw.x, &draw.y);
    } else if (surface_) {
        win = draw = {surface_->w, surface_->h};
    }
    layout_ = ViewLayout(win, draw);
    if (engine_) engine_->setScreenSize(layout_.viewportSize());
}

// Sizes below 1 are raised to 1, and the result is stored in settings_. A window keeps its
// renderer and caches, while the offscreen case rebuilds them.
void SdlFrontend::resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    settings_.width = width;
    settings_.height = height;
    if (window_) {
        SDL_SetWindowSize(window_, width, height);
    } else if (surface_) {
        // A software renderer is tied to its surface: make both anew, and
        // every texture with them.
        for (SDL_Texture*& t : soft_) {
            if (t) SDL_DestroyTexture(t);
            // Cleared so that neither later drawing nor the destructor touches the destroyed
            // texture.
            t = nullptr;
        }
        std::string err;
        // From here the old objects are released in the same order as in the destructor, before
        // the new surface and renderer replace them.
        releaseScratch();
        textures_.reset();
        fonts_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        textures_ = std::make_unique<TextureCache>(renderer_);
        fonts_ = FontCache::open(renderer_, settings_.fontPath, settings_.boldFontPath, err);
        if (!fonts_) log::error("frontend fonts lost on resize", err);
    }
    updateLayout();
}

// Shared by the destructor and resize. Clearing the list makes a second call harmless.
void SdlFrontend::releaseScratch() {
    for (Scratch& s : scratch_)
        if (s.tex) SDL_DestroyTexture(s.tex);
    scratch_.clear();
}

void SdlFrontend::toggleFullscreen() {
    if (!window_) return;
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Refreshed at once, so the next drawing and pointer positions use the new size without
    // waiting for a window event.
    updateLayout();
}

// ---- Events ----------------------------------------------------------------------

void SdlFrontend::handleKey(Input& input, int sym, int mod, bool down) {
    // Releases are passed on before the shortcut tests, so the engine can see an up whose down was
    // consumed here, as with F11.
    if (!down) {
        input.injectKeyUp(sym);
        return;
    }
    if (sym == SDLK_F11 || (sym == SDLK_RETURN && (mod & KMOD_ALT))) {
        // The key is consumed, so Alt+Return does not also act as Return in a focused field.
        toggleFullscreen();
        return;
    }
    // Editing keys (backspace, arrows, return, ...) reach the focused field
    // through the engine, in order with the typed text. Only the clipboard
    // shortcuts need the window system, so they are handled here, and what
    // they change is queued the same way.
    InputField* field = engine_ ? engine_->focusedInputField() : nullptr;
    // The GUI modifier is the Command key on a Mac, where it takes the place of Ctrl.
    const bool ctrl = (mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    // With no focused field, or a read-only one, these combinations go on to the engine as
    // ordinary keys.
    if (field && ctrl && !field->readOnly) {
        const bool secret = field->contentType == ContentType::Password;
        switch (sym) {
            case SDLK_a: field->selectAll(); return;
            case SDLK_c:
            case SDLK_x: {
                const std::string sel = field->selectedText();
                // A password never goes to the clipboard.
                if (secret || sel.empty()) return;
                SDL_SetClipboardText(sel.c_str());
                // Cut is the copy above plus a queued Backspace press, so the removal keeps its
                // place among keys and text typed earlier.
                if (sym == SDLK_x) {
                    input.injectKeyDown(SDLK_BACKSPACE);
                    input.injectKeyUp(SDLK_BACKSPACE);
                }
                return;
            }
            case SDLK_v:
                if (char* clip = SDL_GetClipboardText()) {
                    // SDL's buffer is copied and then given back with SDL_free, which the caller
                    // owes for clipboard text.
                    std::string text(clip);
                    SDL_free(clip);
                    // One-line fields: line breaks become nothing.
                    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
                               text.end());
                    if (!text.empty()) input.injectText(text);
                }
                return;
            // Other Ctrl combinations leave the switch and are injected below as normal key
            // presses.
            default: break;
        }
    }
    input.injectKeyDown(sym);
}

void SdlFrontend::pollEvents(Input& input) {
    // An offscreen frontend has no window and takes no events.
    if (!window_) return;
    // Text input only while a field has focus, so the on-screen keyboard
    // (where there is one) comes and goes with it.
    const bool wantText = engine_ && engine_->focusedInputField() != nullptr;
    // textInputOn_ holds the last state given to SDL, so starting and stopping happen on a change
    // of focus and not each frame.
    if (wantText != textInputOn_) {
        wantText ? SDL_StartTextInput() : SDL_StopTextInput();
        textInputOn_ = wantText;
    }
    SDL_Event ev;
    // Drains the whole queue, so events reach Input in the order SDL delivered them, within the
    // same call.
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: closeRequested_ = true; break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED: updateLayout(); break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // Minimizing can bring a focus loss as well. The paused_ test passes on
                        // the first of the two, and the assignment in the argument records the
                        // state while sending it.
                        if (engine_ && !paused_) engine_->pauseApplication(paused_ = true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        // Mirrors the pause: restore and focus gain may both arrive, and the
                        // engine resumes once.
                        if (engine_ && paused_) engine_->pauseApplication(paused_ = false);
                        break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Mouse events that SDL makes from touches are dropped, since the finger cases
                // below already handle them and a tap would count twice. Buttons other than the
                // left do nothing.
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                input.injectPointerDown(layout_.windowToViewport({float(ev.button.x), float(ev.button.y)}));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                input.injectPointerUp(layout_.windowToViewport({float(ev.button.x), float(ev.button.y)}));
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                input.injectPointerMove(layout_.windowToViewport({float(ev.motion.x), float(ev.motion.y)}));
                break;
            case SDL_MOUSEWHEEL:
                if (engine_) {
                    // The wheel scrolls the scroll view under the pointer.
                    GameObject* hit = engine_->raycastUI(input.mousePosition());
                    // Climbs from the object that was hit through its parents and stops at the
                    // first ScrollRect, so with nested views the innermost one scrolls. A miss on
                    // the UI leaves t null and the loop does not run.
                    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
                        if (auto* sr = t->gameObject().getComponent<ScrollRect>()) {
                            sr->scroll(static_cast<float>(ev.wheel.y));
                            break;
                        }
                    }
                }
                break;
            // One finger drives the same pointer as the mouse; later fingers are ignored.
            case SDL_FINGERDOWN:
                // activeFinger_ is -1 when no finger is tracked. If a second finger lands while
                // the first is down, its moves and release are ignored too, even after the first
                // lifts; it has to touch again to take the pointer.
                if (activeFinger_ != -1) break;
                activeFinger_ = static_cast<long long>(ev.tfinger.fingerId);
                // Finger coordinates run from 0 to 1 across the window and are not in window
                // units, hence a different conversion than for the mouse.
                input.injectPointerDown(layout_.touchToViewport({ev.tfinger.x, ev.tfinger.y}));
                break;
            case SDL_FINGERMOTION:
                if (static_cast<long long>(ev.tfinger.fingerId) != activeFinger_) break;
                input.injectPointerMove(layout_.touchToViewport({ev.tfinger.x, ev.tfinger.y}));
                break;
            case SDL_FINGERUP:
                if (static_cast<long long>(ev.tfinger.fingerId) != activeFinger_) break;
                // Frees the pointer for the next touch; without this no later finger would be
                // accepted.
                activeFinger_ = -1;
                input.injectPointerUp(layout_.touchToViewport({ev.tfinger.x, ev.tfinger.y}));
                break;
            case SDL_KEYDOWN: handleKey(input, ev.key.keysym.sym, ev.key.keysym.mod, true); break;
            case SDL_KEYUP: handleKey(input, ev.key.keysym.sym, ev.key.keysym.mod, false); break;
            case SDL_TEXTINPUT:
                // Some systems also send text for a shortcut, and this keeps a Ctrl+V from typing
                // a v beside the pasted text.
                if (!(SDL_GetModState() & (KMOD_CTRL | KMOD_GUI))) input.injectText(ev.text.text);
                break;
            default: break;
        }
    }
}

// ---- Screenshots -------------------------------------------------------------------

std::vector<uint8_t> SdlFrontend::readBack(glm::ivec2& size) {
    // Zeroed first, so on failure the caller gets an empty vector together with an empty size.
    size = {0, 0};
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return {};
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    // Rows are packed without padding, w * 4 bytes each. saveScreenshot reads the buffer with the
    // same pixel format, so the two must change together.
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, px.data(), w * 4) != 0) {
        log::error("frontend read pixels failed", SDL_GetError());
        return {};
    }
    size = {w, h};
    return px;
}

void SdlFrontend::keepNextFrame() {
    keepNext_ = true;
    // The old picture is discarded right away, so a frame that was not captured shows up as empty
    // and not as an earlier image.
    kept_.clear();
    keptSize_ = {0, 0};
}

std::vector<uint8_t> SdlFrontend::readPixels(glm::ivec2& size) {
    // A memory surface keeps its picture after presenting; a window does not.
    if (!window_) return readBack(size);
    // The kept picture is returned as a copy and stays stored, so it can be read again until the
    // next keepNextFrame.
    size = keptSize_;
    if (kept_.empty()) log::error("frontend read pixels", "no kept frame (keepNextFrame before the frame)");
    return kept_;
}

bool SdlFrontend::saveScreenshot(const std::string& path) {
    glm::ivec2 size;
    std::vector<uint8_t> px = readPixels(size);
    if (px.empty()) return false;
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. Left as drawn, it could make
    // parts of the PNG see-through.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // the screen has no transparency
    // The surface borrows px instead of copying it, so px must live until the surface is freed,
    // and freeing the surface does not free px.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), size.x, size.y, 32, size.x * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!s) {
        log::error("screenshot surface failed", SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) log::error("screenshot save failed", IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace bs
