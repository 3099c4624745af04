#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context (or OpenGL ES 3.0), resizable,
// high-DPI aware (drawing happens at the drawable's pixel size), vsync on unless switched off,
// windowed or desktop fullscreen. Main thread only.
#include <glm/glm.hpp>
#include <string>

struct SDL_Window;

namespace rd {

struct WindowSettings {
    std::string title = "Redoubt";
    /// Client area in screen points (the drawable may have more pixels on high-DPI screens).
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    /// Not shown on screen (tests); drawing and read-back still work.
    bool hidden = false;
    /// An OpenGL ES 3.0 context instead of desktop OpenGL 3.3 core.
    bool gles = false;
    /// A depth buffer in the window itself. Left out when the 3D view is always drawn into a
    /// target of its own (multisampled or filtered): a software driver keeps one the window's
    /// size in memory whether it is used or not.
    bool depthBuffer = true;
};

class SdlWindow {
public:
    /// Opens the window with its GL context current. Throws std::runtime_error with SDL's reason
    /// when there is no display or no suitable GL.
    explicit SdlWindow(const WindowSettings& settings);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    /// Pixels drawn to, and the window's size in screen points.
    glm::ivec2 drawableSize() const;
    glm::ivec2 windowSize() const;
    /// Drawable pixels per screen point (2 on a typical high-DPI screen).
    glm::vec2 pixelScale() const;
    /// Dots per inch of the window's display; 0 when unknown.
    float dpi() const;

    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    /// Whether vsync is in effect (false when the driver refuses it).
    bool vsync() const { return vsync_; }
    bool setVsync(bool on);
    void setTitle(const std::string& title);
    /// Presents the frame drawn since the last call.
    void swap();

    SDL_Window* handle() const { return window_; }
    unsigned id() const;

    /// Whether a window can open here: a display server is named (DISPLAY, WAYLAND_DISPLAY) or
    /// SDL's video driver is not an X or Wayland one.
    static bool displayNamed();

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool vsync_ = false;
};

}  // namespace rd
