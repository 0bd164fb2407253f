/*
 * Lets signals ask a running game for screen captures. The handlers only change two process-wide
 * flags; the frame loop's side polls requested() and calls take(), which writes the layout JSON
 * and hands back the path for the matching PNG.
 */
#include "app/capture.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/transform.h"

namespace bs::app {

namespace {

// volatile sig_atomic_t is a type that a signal handler may write while normal code reads it.
volatile std::sig_atomic_t gCaptureRequested = 0;
volatile std::sig_atomic_t gCaptureRun = 0;

// This is a flag and not a count, so several signals before the next take() give one capture.
extern "C" void onCaptureSignal(int) { gCaptureRequested = 1; }
extern "C" void onCaptureRunSignal(int) { gCaptureRun = !gCaptureRun; }

void writeEscaped(std::ostringstream& out, const std::string& s) {
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out << '\\' << ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out << buf;
        } else {
            out << ch;
        }
    }
}

}  // namespace

Capture::Capture(std::string dir) : dir_(std::move(dir)) {
    struct sigaction sa {};
    sa.sa_handler = onCaptureSignal;
    sigemptyset(&sa.sa_mask);
    // Restartable system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);
    struct sigaction run {};
    run.sa_handler = onCaptureRunSignal;
    sigemptyset(&run.sa_mask);
    run.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &run, nullptr);
}

bool Capture::requested() const { return gCaptureRequested != 0 || gCaptureRun != 0; }

std::string Capture::take(Engine& engine) {
    // Cleared before the work starts, so a signal arriving during the write asks for another
    // capture. The run flag is left alone, and only the next SIGUSR2 ends a run.
    gCaptureRequested = 0;
    ++count_;
    const std::string base = dir_ + "/capture-" + std::to_string(count_);
    // The temporary stream closes at the end of this statement, before the PNG path is returned.
    std::ofstream(base + ".json") << layoutJson(engine) << '\n';
    return base + ".png";
}

std::string layoutJson(Engine& engine) {
    std::ostringstream out;
    out << '[';
    bool first = true;
    for (const auto& obj : engine.objects()) {
        if (!obj->activeInHierarchy() || obj->name().empty()) continue;
        float x, y, w = 0, h = 0;
        bool ui = false;
        if (auto* rt = obj->getComponent<RectTransform>(); rt && rt->canvas()) {
            glm::vec4 r = rt->screenRect();
            // The rect holds a corner and a size, but the centre is reported: x 100 with width 200
            // gives 200. World objects give their projected position with a size of 0.
            x = r.x + r.z * 0.5f;
            y = r.y + r.w * 0.5f;
            w = r.z;
            h = r.w;
            ui = true;
        } else {
            glm::vec2 s = engine.worldToScreen(obj->transform().position());
            x = s.x;
            y = s.y;
        }
        if (!first) out << ',';
        first = false;
        out << "\n{\"name\":\"";
        writeEscaped(out, obj->name());
        out << "\",\"ui\":" << (ui ? "true" : "false") << ",\"x\":" << x << ",\"y\":" << y << ",\"w\":" << w
            << ",\"h\":" << h << '}';
    }
    out << "\n]";
    return out.str();
}

}  // namespace bs::app
