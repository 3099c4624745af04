#pragma once
// The UI canvas: screen-space canvases with a scaler, UI rectangles laid out by anchors, text
// labels, images, buttons and pointer triggers whose events call named operations bound in
// scene data, scroll views, a video player, and the event system that turns touches and the
// mouse into pointer events for the topmost element under them.
//
// Screen coordinates are pixels with the origin at the bottom left (as Input reports touches).
// A canvas lays its children out in canvas units: pixels divided by its scale factor.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.h"
#include "engine/registration.h"
#include "engine/scene.h"
#include "engine/texture.h"

namespace rd {

class Canvas;

// ---- layout ----

/// A UI rectangle. Its anchors are fractions of the parent's rectangle (minimum and maximum
/// corner); the anchored position is the pivot's offset from the anchor point (the anchors'
/// rectangle at the pivot's fractions); sizeDelta is the size beyond the anchors' rectangle.
/// The parent is the nearest ancestor with a RectTransform or a Canvas; a root canvas fills the
/// screen. The object's local x/y scale scales the rectangle about its pivot (its rotation is
/// not part of the layout).
class RectTransform : public Component {
    RD_COMPONENT(RectTransform)
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f};

    /// The rectangle in its own units, relative to its pivot (x, y: lower-left corner).
    Rect rect() const;
    /// Its own size in its own units.
    glm::vec2 size() const { return rect().size(); }
    /// Where it lies on the screen, in pixels.
    Rect screenRect() const;
    /// Whether a screen point (pixels, bottom-left origin) lies inside screenRect().
    bool containsScreenPoint(glm::vec2 screenPoint) const;
    /// Pixels per unit of the parent's space (a move of anchoredPosition by 1 moves this many
    /// pixels).
    glm::vec2 parentPixelScale() const;
    /// The pivot's screen point, in pixels.
    glm::vec2 screenPosition() const;
    /// Moves the rectangle, through its anchored position, so that its pivot lies at a screen
    /// point in pixels: the canvas scaler's factor and the parents' scales are undone, so that
    /// something can follow a projected world point (or rise a number of pixels).
    void setScreenPosition(glm::vec2 screenPoint);
    /// Sets the size along an axis (0: x, 1: y) by changing sizeDelta, the anchors kept.
    void setSizeWithCurrentAnchors(int axis, float size);
    /// The root canvas this element belongs to; nullptr when none.
    Canvas* canvas() const;
};

enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
RD_ENUM_NAMES(CanvasRenderMode, {CanvasRenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
              {CanvasRenderMode::WorldSpace, "WorldSpace"})

/// The root of a UI tree. A screen-space canvas covers the whole screen, drawn over the 3D view
/// in ascending sortOrder (equal orders in creation order); a canvas inside another canvas is
/// only a group of its parent's, unless it overrides the sorting: then it is a layer of its own,
/// placed by its own sortOrder (a crosshair under the menus of its parent, say). World-space
/// canvases take no pointer events.
class Canvas : public Component {
    RD_COMPONENT(Canvas)
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int sortOrder = 0;
    bool overrideSorting = false;

    /// Pixels per canvas unit: its CanvasScaler's, else 1.
    float scaleFactor() const;
    /// No enabled canvas above it.
    bool isRootCanvas() const;
    /// Drawn as a layer of its own: a root canvas, or a nested one that overrides the sorting.
    bool startsLayer() const;
    /// The screen-space layers in drawing order (ascending sortOrder, ties in creation order).
    static std::vector<Canvas*> screenLayers(Engine& engine);
    /// True when `o` is drawn by a layer other than the one being walked: skip its subtree.
    static bool belongsToOtherLayer(const SceneObject& o);

    void onCreate() override;
};

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };
RD_ENUM_NAMES(CanvasScaleMode, {CanvasScaleMode::ConstantPixelSize, "ConstantPixelSize"},
              {CanvasScaleMode::ScaleWithScreenSize, "ScaleWithScreenSize"})

/// Scales the canvas on its object with the screen: either a constant factor, or from a reference
/// resolution, blending in log space between fitting the width (match 0) and the height (1):
/// factor = exp(lerp(ln(w / refW), ln(h / refH), match)).
class CanvasScaler : public Component {
    RD_COMPONENT(CanvasScaler)
public:
    CanvasScaleMode uiScaleMode = CanvasScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    glm::vec2 referenceResolution{800.0f, 600.0f};
    /// 0..1 (values outside are clamped).
    float matchWidthOrHeight = 0;

    /// The factor for a screen of w x h pixels; 1 for a reference size or screen size below 1.
    float computeScaleFactor(float w, float h) const;
};

// ---- graphics ----

/// Part of a texture drawn by an image: the rectangle in texture pixels and the pivot as a
/// fraction of it. In scene data: the texture's asset path, or {"texture", "rect", "pivot"}.
struct Sprite {
    std::shared_ptr<const Texture> texture;
    Rect rect;
    glm::vec2 pivot{0.5f};
    std::string path;  ///< the texture's asset path; "" for a texture made in code
    std::string name;

    /// A sprite of a texture made in code (a downloaded picture).
    static Sprite create(std::shared_ptr<const Texture> texture, Rect rect, glm::vec2 pivot,
                         std::string name = {});
    explicit operator bool() const { return static_cast<bool>(texture); }
    /// "name (Sprite)", for logs.
    std::string toString() const;
};

template <>
struct FieldCodec<Sprite> {
    static const char* typeName() { return "sprite"; }
    static void save(const Sprite& v, const SaveContext&, json& out);
    static void load(Sprite& v, const json& j, LoadContext& ctx);
    static void copy(Sprite& d, const Sprite& s, const CopyContext&) { d = s; }
};

/// Something drawn on a canvas: a colour with components on a 0..1 scale, and whether it takes
/// pointer events (raycastTarget).
class Graphic : public Component {
    RD_COMPONENT(Graphic)
public:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
RD_ENUM_NAMES(TextAnchor, {TextAnchor::UpperLeft, "UpperLeft"}, {TextAnchor::UpperCenter, "UpperCenter"},
              {TextAnchor::UpperRight, "UpperRight"}, {TextAnchor::MiddleLeft, "MiddleLeft"},
              {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
              {TextAnchor::LowerLeft, "LowerLeft"}, {TextAnchor::LowerCenter, "LowerCenter"},
              {TextAnchor::LowerRight, "LowerRight"})

/// A text label: UTF-8 text in a font (asset path of a font file) at a size in canvas units.
class Text : public Graphic {
    RD_DERIVED_COMPONENT(Text, Graphic)
public:
    Text() { color = {0.196f, 0.196f, 0.196f, 1.0f}; }
    std::string text;
    std::string font;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
RD_ENUM_NAMES(ImageType, {ImageType::Simple, "Simple"}, {ImageType::Sliced, "Sliced"},
              {ImageType::Tiled, "Tiled"}, {ImageType::Filled, "Filled"})
enum class FillMethod { Horizontal, Vertical, Radial360 };
RD_ENUM_NAMES(FillMethod, {FillMethod::Horizontal, "Horizontal"}, {FillMethod::Vertical, "Vertical"},
              {FillMethod::Radial360, "Radial360"})

/// An image: a sprite tinted by the colour (none: a plain rectangle of the colour); of type
/// Filled it shows the fill amount's part of it.
class Image : public Graphic {
    RD_DERIVED_COMPONENT(Image, Graphic)
public:
    Sprite sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Rounds the corners of a plain (sprite-less, Simple) image, in canvas units; 0: square.
    float cornerRadius = 0.0f;
    /// A plain (sprite-less, Simple) image drawn as a band this wide along its edges, in canvas
    /// units: its colour at the edge, fading to clear at the band's inner side; 0: the whole
    /// rectangle. A full-screen tint that only needs its edges coloured blends far fewer pixels.
    float edgeBand = 0.0f;

    /// 0..1.
    float fillAmount() const;
    /// Clamped to 0..1 (a bar filled past its end draws full).
    void setFillAmount(float amount);

private:
    float fillAmount_ = 1;
};

// ---- pointer events ----

enum class PointerEventKind { Enter, Exit, Down, Up, Click, BeginDrag, Drag, EndDrag };

/// What a pointer (a finger, the mouse, a scripted pointer) did.
struct PointerEvent {
    int pointerId = 0;         ///< finger id; UiEvents::kMouse; UiEvents::kScripted
    glm::vec2 position{0.0f};  ///< pixels
    glm::vec2 delta{0.0f};     ///< since the pointer's last event
    glm::vec2 pressPosition{0.0f};
    Ref<SceneObject> hit;  ///< the topmost element under the pointer
};

/// Implemented by components that take pointer events (besides Component). The event system
/// sends an event to every enabled handler on the first object, from the element hit upwards
/// through its ancestors, whose handlers take that kind.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool takesPointer(PointerEventKind kind) const = 0;
    virtual void pointerEvent(PointerEventKind kind, const PointerEvent& event) = 0;
};

/// One bound call: an operation of a component, with an optional argument. In scene data:
/// {"object": "Canvas/SimPanel", "component": "UIMyPanel", "method": "PointerDownShootBtn",
/// "arg": ...}; the component type and the operation are checked when the data is read, the
/// object once the scene's tree is built.
struct UiCall {
    Ref<SceneObject> object;
    const ClassInfo* type = nullptr;
    Ref<Component> component;
    const OperationInfo* op = nullptr;
    Value arg;
};

/// A list of bound calls (a button's click, a trigger's drag...), called in order.
class UiAction {
public:
    std::vector<UiCall> calls;

    bool empty() const { return calls.empty(); }
    /// Calls each operation, guarded (an error is logged with the target's path, the next call
    /// goes on). A call whose component is gone (and not found again on its object) logs an error.
    void invoke() const;
    /// Adds a call in code; throws SetupError when the component's class has no such operation.
    void add(Component& target, std::string_view operation, Value arg = {});
};

template <>
struct FieldCodec<UiAction> {
    static const char* typeName() { return "actions"; }
    static void save(const UiAction& v, const SaveContext& ctx, json& out);
    static void load(UiAction& v, const json& j, LoadContext& ctx);
    static void copy(UiAction& d, const UiAction& s, const CopyContext& ctx);
};

/// A clickable element: while interactable, its actions run on the pointer's events. A button
/// that is not interactable still catches the pointer (nothing under it gets the event).
/// Drag events reach a button only when it has drag actions, so a drag that starts on a button
/// in a scroll view scrolls the view.
class Button : public Component, public PointerHandler {
    RD_COMPONENT(Button)
public:
    bool interactable = true;
    UiAction onClick;
    UiAction onPointerDown;
    UiAction onPointerUp;
    UiAction onPointerEnter;
    UiAction onPointerExit;
    UiAction onBeginDrag;
    UiAction onDrag;
    UiAction onEndDrag;

    /// A click from code: runs onClick when interactable and active.
    void click();
    /// A pointer is held down on it.
    bool isPressed() const { return pressed_ > 0; }

    bool takesPointer(PointerEventKind kind) const override;
    void pointerEvent(PointerEventKind kind, const PointerEvent& event) override;
    void onDisable() override { pressed_ = 0; }

private:
    int pressed_ = 0;
};

/// Binds any UI element's pointer events to operations (a look panel's drag, a button's press
/// and release). It takes only the kinds it has actions for.
class PointerTrigger : public Component, public PointerHandler {
    RD_COMPONENT(PointerTrigger)
public:
    UiAction pointerDown;
    UiAction pointerUp;
    UiAction pointerClick;
    UiAction pointerEnter;
    UiAction pointerExit;
    UiAction beginDrag;
    UiAction drag;
    UiAction endDrag;

    bool takesPointer(PointerEventKind kind) const override;
    void pointerEvent(PointerEventKind kind, const PointerEvent& event) override;

private:
    const UiAction* actionFor(PointerEventKind kind) const;
};

/// A scroll view: its content rectangle moves inside the viewport (its own rectangle unless
/// set) when dragged, clamped to the content's edges. The normalized position is (0, 0) with the
/// content's lower-left corner at the viewport's and (1, 1) with its upper-right corner there,
/// per axis where the content is larger than the viewport.
class ScrollRect : public Component, public PointerHandler {
    RD_COMPONENT(ScrollRect)
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;

    glm::vec2 normalizedPosition() const;
    void setNormalizedPosition(glm::vec2 position);

    bool takesPointer(PointerEventKind kind) const override;
    void pointerEvent(PointerEventKind kind, const PointerEvent& event) override;
    void onFirstFrame() override;

private:
    RectTransform* viewportRect() const;
    glm::vec2 normalized_{0.0f, 1.0f};
};

/// Keeps its UI rectangle on the screen's safe area (the part no notch or rounded corner covers):
/// anchors on the safe area's edges within a parent that fills the screen, no offset. Follows
/// changes of the screen and the safe area.
class SafeAreaFitter : public Component {
    RD_COMPONENT(SafeAreaFitter)
public:
    void onCreate() override { fit(); }
    void onFrame() override { fit(); }
    void fit();

private:
    Rect fitted_{-1, -1, -1, -1};
    glm::vec2 screen_{0.0f};
};

enum class VideoSource { VideoClip, Url };
RD_ENUM_NAMES(VideoSource, {VideoSource::VideoClip, "VideoClip"}, {VideoSource::Url, "Url"})

/// A video player. Headless there is no picture: it keeps the playback time (unscaled seconds
/// times playbackSpeed) and stops at `length` unless looping (length 0: unknown, plays until
/// stopped).
class VideoPlayer : public Component {
    RD_COMPONENT(VideoPlayer)
public:
    VideoSource source = VideoSource::VideoClip;
    std::string clip;  ///< asset path
    std::string url;
    bool playOnAwake = false;
    bool isLooping = false;
    float playbackSpeed = 1;
    float length = 0;

    void play();
    void pause();
    /// Stops and rewinds.
    void stop();
    bool isPlaying() const { return playing_; }
    /// Seconds into the video.
    double time() const { return time_; }

    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

private:
    bool playing_ = false;
    double time_ = 0;
};

/// Keyboard and gamepad focus of buttons, as desktop players expect: an arrow key (the gamepad's
/// d-pad) moves the focus to the nearest button in that direction, the first press focusing the
/// top-left one; Return (the gamepad's A) presses and clicks the focused button. Only buttons a
/// pointer could click take the focus: active, interactable, and topmost at their centre, so a
/// dialog over a screen keeps the focus inside it. While a touch-control rig is on, the keys are
/// the player's (the arrows move) and the focus is dropped. The focused button gets the pointer's
/// enter and exit events, so whatever shows hovering shows the focus.
class UiFocus {
public:
    /// The focused button's object; nullptr when none.
    static SceneObject* focused();
    /// Focuses a button's object (nullptr: none), with its enter and exit events.
    static void setFocus(SceneObject* button);
};

/// The event system's queries and scripted pointers.
class UiEvents {
public:
    static constexpr int kMouse = -1;
    static constexpr int kScripted = -2;
    /// Events of the keyboard and gamepad focus (UiFocus).
    static constexpr int kFocus = -3;

    /// The topmost element that takes pointer events at a screen point; nullptr when none.
    static SceneObject* raycast(glm::vec2 screenPoint);
    /// Every such element there, topmost first.
    static std::vector<SceneObject*> raycastAll(glm::vec2 screenPoint);
    /// Whether a pointer (finger id, kMouse) is over an element that takes pointer events.
    static bool isPointerOverUi(int pointerId = kMouse);
    /// Movement in pixels from the press before a drag begins (10 unless set).
    static void setDragThreshold(float pixels);

    /// A scripted pointer at a screen point, through the event system as a finger would.
    static void pointerDown(glm::vec2 screenPoint);
    /// Releases the scripted pointer there; false (and nothing happens) when it is not down.
    static bool pointerUp(glm::vec2 screenPoint);
};

/// The UI kind's one registration call: the canvas, its widgets and the video player; the steps
/// "touch", "key", "click", "pointerDown" and "pointerUp".
void registerUi(const Registration& r);

}  // namespace rd
