#pragma once
// The system clipboard through SDL (a window must be open).

#include <SDL.h>

#include <string>

#include "platform/net/clipboard.h"

namespace bs::frontend {

class SdlClipboard : public net::Clipboard {
public:
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
    std::string text() const override {
        char* raw = SDL_GetClipboardText();  // never null; "" when empty or on error
        std::string out = raw ? raw : "";
        SDL_free(raw);
        return out;
    }
};

}  // namespace bs::frontend
