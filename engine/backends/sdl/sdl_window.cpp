/*
 * Opens an SDL window with an OpenGL context and wraps the calls the program needs on it: sizes,
 * density, fullscreen, vsync and swapping. The constructor either leaves both window and context
 * ready or undoes its steps and throws, so the other methods can rely on window_. Sizes come in
 * points and in pixels, and pixelScale() is the ratio that links them.
 */
#include "engine/backends/sdl/sdl_window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <stdexcept>

namespace rd {

SdlWindow::SdlWindow(const WindowSettings& s) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("no video: ") + SDL_GetError());
    // The attributes shape the context and framebuffer of windows created afterwards, so they have
    // to be set before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        s.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, s.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depthBuffer ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.depthBuffer ? 8 : 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= s.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               s.width > 0 ? s.width : 1280, s.height > 0 ? s.height : 720, flags);
    if (!window_) {
        // The text is copied before cleaning up, because further SDL calls may replace it. The
        // cleanup is done by hand, as a constructor that throws never runs its destructor.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("no window: " + why);
    }
    SDL_SetWindowMinimumSize(window_, 320, 200);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(std::string(s.gles ? "no OpenGL ES 3.0: " : "no OpenGL 3.3 core: ") + why);
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
    setVsync(s.vsync);
    if (s.fullscreen) setFullscreen(true);
}

SdlWindow::~SdlWindow() {
    // Taken down in reverse order: the context, its window, then the subsystem.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last one out also closes what SDL opened for itself (its D-Bus connection).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

glm::ivec2 SdlWindow::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // Never below 1, so ratios built from the size cannot divide by zero.
    return {w > 0 ? w : 1, h > 0 ? h : 1};
}

glm::ivec2 SdlWindow::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w > 0 ? w : 1, h > 0 ? h : 1};
}

glm::vec2 SdlWindow::pixelScale() const { return glm::vec2(drawableSize()) / glm::vec2(windowSize()); }

float SdlWindow::dpi() const {
    // 0 means unknown. Otherwise the display's value is scaled to pixels: 96 at two pixels per
    // point gives 192.
    float d = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayDPI(display, &d, nullptr, nullptr) != 0) return 0;
    return d * pixelScale().y;
}

void SdlWindow::setFullscreen(bool on) {
    // The flag follows only when SDL agreed, so a refused switch leaves it as it was.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

bool SdlWindow::setVsync(bool on) {
    // Adaptive vsync first (a late frame tears instead of waiting a whole refresh), then plain.
    if (on)
        vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    else
        vsync_ = SDL_GL_SetSwapInterval(0) != 0;
    // True when the request was met. Asking for off returns false if SDL would not change the
    // interval.
    return vsync_ == on;
}

void SdlWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlWindow::swap() { SDL_GL_SwapWindow(window_); }

unsigned SdlWindow::id() const { return SDL_GetWindowID(window_); }

bool SdlWindow::displayNamed() {
    auto set = [](const char* v) {
        const char* s = std::getenv(v);
        // A variable that is set but empty counts as missing.
        return s && *s;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    // A driver chosen by hand (offscreen, KMS/DRM) needs no display server.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // x11 and wayland are left out, since both need one of the displays found missing above.
    return driver && *driver && std::string(driver) != "x11" && std::string(driver) != "wayland";
}

}  // namespace rd
