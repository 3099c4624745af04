/*
 * Builds the options panel from code and keeps its texts in step with the options service. Buttons
 * carry the name of an operation and an argument; the click reaches open(), adjust(), rebind() and
 * the like, which change the options through the service and then call refresh() to rewrite the
 * shown values from it. Key binding takes two steps: rebind() marks an action as waiting, then
 * onFrame() looks for a newly pressed key and hands its name to pressKey(). The history page is
 * filled separately, from the stored runs, each time it is opened.
 */
#include "desktop_ui/OptionsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desktop_ui/OptionsService.h"
#include "desktop_ui/RunHistory.h"
#include "engine/input.h"

namespace desktop_ui {

namespace {

// The game's UI look: white text on dark translucent panels with a light border.
const glm::vec4 kPanel{0, 0, 0, 0.78f}, kBorder{0.85f, 0.85f, 0.82f, 0.9f};
const glm::vec4 kButton{0.22f, 0.24f, 0.28f, 0.95f}, kText{1, 1, 1, 1}, kDim{0.75f, 0.78f, 0.8f, 1};
const glm::vec4 kAccent{1, 0.85f, 0.2f, 1};

std::string onOff(bool v) { return v ? "On" : "Off"; }

// Fixed decimals, so 0.5 with two decimals gives "0.50" and 85 with none gives "85".
std::string number(float v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    return buf;
}

/// The rows of a page: the option's key, its title, and whether it steps (- value +) or cycles.
struct RowDef {
    // Ties a row to the code: adjust() must handle this key and refresh() must set its text, or
    // the row's button does nothing or its value stays blank.
    const char* key;
    const char* title;
    bool stepper;
};
// Rows are laid out in this order, 52 units apart from y = 240, so the seventh sits at -72. A
// further row takes the next place down without other layout changes.
constexpr RowDef kSettingsRows[] = {
    {"lookSensitivity", "Look sensitivity", true},
    {"invertLook", "Invert vertical look", false},
    {"masterVolume", "Master volume", true},
    {"fieldOfView", "Field of view", true},
    {"fullscreen", "Fullscreen", false},
    {"vsync", "Vsync", false},
    {"quality", "Quality", false},
};
constexpr RowDef kAccessRows[] = {
    {"reduceFlashes", "Reduce flashes", false}, {"highContrastEnemies", "High-contrast enemies", false},
    {"crosshairSize", "Crosshair size", true},  {"crosshairColor", "Crosshair colour", false},
    {"crosshairDot", "Crosshair dot", false},   {"soundCues", "Visual cues for sounds", false},
};

// The entry after v, wrapping from the last to the first. A value not in the list also gives the
// first, so an unknown setting gets back into the cycle with one click. The list must not be
// empty.
std::string nextOf(const std::vector<std::string>& list, const std::string& v) {
    auto it = std::find(list.begin(), list.end(), v);
    // The iterator moves on only when v was found, since the first test stops the second from
    // running at the end.
    if (it == list.end() || ++it == list.end()) return list.front();
    return *it;
}

}  // namespace

void OptionsScreen::describe(rd::Describe<OptionsScreen>& d) {
    d.field("page", &OptionsScreen::page)
        .field("rebinding", &OptionsScreen::rebinding)
        .field("message", &OptionsScreen::message);
    // Buttons find operations by these names, so a rename here must be matched in the strings
    // passed to button() and in anything outside that calls them.
    d.op("open", &OptionsScreen::open)
        .op("close", &OptionsScreen::close)
        .op("adjust", &OptionsScreen::adjust)
        .op("rebind", &OptionsScreen::rebind)
        .op("resetToDefaults", &OptionsScreen::resetToDefaults)
        .op("pressKey", &OptionsScreen::pressKey);
}

// A page name already set at creation opens that page at once. Otherwise close() hides the panel,
// which build() leaves visible.
void OptionsScreen::onCreate() {
    build();
    if (page.empty())
        close();
    else
        open(page);
}

// Creates a child whose two anchors share one point, so pos is the offset from that point and size
// is the full size, whatever the parent measures.
rd::SceneObject& OptionsScreen::make(rd::SceneObject& parent, const std::string& name, glm::vec2 anchor,
                                     glm::vec2 pos, glm::vec2 size) {
    rd::SceneObject& o = object().engine().createObject(name, &parent);
    // Children take the parent's layer, so the whole panel ends up on the layer of the object that
    // carries the screen.
    o.setLayer(parent.layer());
    auto& rt = o.addComponent<rd::RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return o;
}

rd::Text& OptionsScreen::label(rd::SceneObject& parent, const std::string& name, const std::string& text,
                               glm::vec2 pos, glm::vec2 size, int fontSize, rd::TextAnchor align) {
    rd::SceneObject& o = make(parent, name, {0.5f, 0.5f}, pos, size);
    auto& t = o.addComponent<rd::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.alignment = align;
    t.color = kText;
    // Labels lie over button faces at the same size; as a pointer target, one would stand between
    // the pointer and its button.
    t.raycastTarget = false;
    return t;
}

// The caption is a child named "Text". settingRow() and buildSettings() look it up by that name to
// write values on the button.
rd::SceneObject& OptionsScreen::button(rd::SceneObject& parent, const std::string& name,
                                       const std::string& text, glm::vec2 pos, glm::vec2 size,
                                       const std::string& op, const std::string& arg) {
    rd::SceneObject& o = make(parent, name, {0.5f, 0.5f}, pos, size);
    auto& face = o.addComponent<rd::Image>();
    face.color = kButton;
    face.cornerRadius = 8;
    auto& b = o.addComponent<rd::Button>();
    // An empty argument becomes an empty Value, for operations such as close() that take none.
    b.onClick.add(*this, op, arg.empty() ? rd::Value() : rd::Value(arg));
    rd::Text& t = label(o, "Text", text, {0, 0}, size, 24, rd::TextAnchor::MiddleCenter);
    (void)t;
    return o;
}

// Runs once. Both onCreate() and open() call it, so open() also works if it comes first, and the
// second call returns at once.
void OptionsScreen::build() {
    if (built_) return;
    built_ = true;
    rd::SceneObject& root = object();
    // The border is a plain rectangle 4 units larger each way than the panel inside it, which
    // leaves an edge of 2 units on every side. Hiding this outer object hides everything.
    rd::SceneObject& border = make(root, "Panel", {0.5f, 0.5f}, {0, 0}, {984, 684});
    border.addComponent<rd::Image>().color = kBorder;
    rd::SceneObject& panel = make(border, "Inside", {0.5f, 0.5f}, {0, 0}, {980, 680});
    panel.addComponent<rd::Image>().color = kPanel;
    panel_ = &border;
    label(panel, "Title", "Options", {-300, 300}, {360, 56}, 44);
    button(panel, "TabSettings", "Settings", {-10, 300}, {180, 56}, "open", "settings");
    button(panel, "TabAccessibility", "Accessibility", {190, 300}, {200, 56}, "open", "accessibility");
    button(panel, "TabHistory", "History", {380, 300}, {160, 56}, "open", "history");
    // These names are the keys of pages_, the arguments of the tab buttons and the values of the
    // page field, so the three must stay the same.
    for (const char* name : {"settings", "accessibility", "history"}) {
        rd::SceneObject& p = make(panel, name, {0.5f, 0.5f}, {0, -10}, {940, 560});
        pages_[name] = &p;
    }
    buildSettings(*pages_["settings"]);
    buildAccessibility(*pages_["accessibility"]);
    rd::SceneObject& history = *pages_["history"];
    label(history, "Heading", "Last 20 scores", {-280, 240}, {360, 40}, 32);
    rd::SceneObject& chart = make(history, "Chart", {0.5f, 0.5f}, {60, 95}, {760, 230});
    chart.addComponent<rd::Image>().color = {1, 1, 1, 0.06f};
    chart_ = &chart;
    label(history, "RunsHeading", "Last runs", {-280, -50}, {360, 40}, 32);
    runs_ = &label(history, "Runs", "", {0, -170}, {900, 200}, 20, rd::TextAnchor::UpperLeft);
    // The message belongs to the panel and not to a page, so it can be seen whichever page is
    // active.
    message_ = &label(panel, "Message", "", {-200, -300}, {520, 40}, 24);
    message_->color = kAccent;
    button(panel, "Reset", "Reset to defaults", {230, -300}, {230, 56}, "resetToDefaults", "");
    button(panel, "Close", "Close", {410, -300}, {110, 56}, "close", "");
}

// A stepper gets two buttons that send the key with a sign, such as "fieldOfView-" and
// "fieldOfView+", with the value between them. Any other row is one button that sends the bare key
// and shows the value as its caption. Either way values_ remembers the text under the key for
// refresh().
void OptionsScreen::settingRow(rd::SceneObject& p, float y, const std::string& key, const std::string& title,
                               bool stepper) {
    label(p, key + "Title", title, {-320, y}, {300, 44}, 28);
    if (stepper) {
        button(p, key + "Less", "-", {-130, y}, {56, 46}, "adjust", key + "-");
        values_[key] = &label(p, key + "Value", "", {-45, y}, {110, 44}, 28, rd::TextAnchor::MiddleCenter);
        button(p, key + "More", "+", {40, y}, {56, 46}, "adjust", key + "+");
    } else {
        rd::SceneObject& b = button(p, key + "Button", "", {-45, y}, {226, 46}, "adjust", key);
        values_[key] = b.transform().find("Text")->object().getComponent<rd::Text>();
    }
}

void OptionsScreen::buildSettings(rd::SceneObject& p) {
    float y = 240;
    for (const auto& r : kSettingsRows) {
        settingRow(p, y, r.key, r.title, r.stepper);
        y -= 52;
    }
    // The keys on the right-hand part.
    label(p, "KeysTitle", "Keys: click, then press a key", {290, 240}, {340, 40}, 24);
    // The key column has its own spacing, 38 units from y = 196, so it runs independently of the
    // setting rows on the left.
    float ky = 196;
    for (const auto& action : bindableActions()) {
        label(p, action + "Title", action, {220, ky}, {200, 34}, 22);
        rd::SceneObject& b = button(p, action + "Key", "", {380, ky}, {180, 34}, "rebind", action);
        // The "key:" prefix keeps actions apart from settings, which share this map.
        values_["key:" + action] = b.transform().find("Text")->object().getComponent<rd::Text>();
        ky -= 38;
    }
}

void OptionsScreen::buildAccessibility(rd::SceneObject& p) {
    float y = 240;
    for (const auto& r : kAccessRows) {
        settingRow(p, y, r.key, r.title, r.stepper);
        y -= 60;
    }
}

// Shows one page and hides the others. Opening a page, even the current one, drops a pending key
// binding, so a later key press can't bind an action the player has left behind.
void OptionsScreen::open(const std::string& pageName) {
    build();
    // An unknown name falls back to the settings page. The field must be set before the loop
    // below, which compares each page with it.
    page = pages_.contains(pageName) ? pageName : "settings";
    if (!rebinding.empty()) object().engine().service<OptionsService>().setCapturingKeys(false);
    rebinding.clear();
    if (panel_) panel_->setActive(true);
    for (auto& [name, o] : pages_)
        if (o) o->setActive(name == page);
    // Only this page needs the stored runs, so the file is read and the chart rebuilt just when it
    // is opened.
    if (page == "history") refreshHistory();
    refresh();
}

// Ends a pending key binding as open() does. Without that the service would go on capturing, and
// its input() would press no game buttons while the panel is hidden.
void OptionsScreen::close() {
    if (!rebinding.empty()) object().engine().service<OptionsService>().setCapturingKeys(false);
    page.clear();
    rebinding.clear();
    if (panel_) panel_->setActive(false);
}

// Edits a copy of the options and hands it to the service as a whole. The argument must not be
// empty, as its last character is read to tell a step up or down from a plain key.
void OptionsScreen::adjust(const std::string& what) {
    auto& service = object().engine().service<OptionsService>();
    PlayerOptions o = service.options();
    Accessibility& a = o.accessibility;
    // Moves v one step, holds it within lo and hi, then snaps it to a multiple of the step. A
    // sensitivity of 0.97 stepped down becomes 0.87 and then 0.9. The snap also stops repeated
    // additions of 0.1 from drifting. The limits passed below are multiples of their steps, so
    // rounding doesn't carry a value past them.
    auto step = [&](float& v, float by, float lo, float hi) {
        if (what.back() == '+') v = std::min(hi, v + by);
        if (what.back() == '-') v = std::max(lo, v - by);
        v = std::round(v / by) * by;
    };
    // "lookSensitivity+" becomes "lookSensitivity", while "invertLook" stays whole. A setting's
    // own key must therefore not end in a sign.
    const std::string key = what.back() == '+' || what.back() == '-' ? what.substr(0, what.size() - 1) : what;
    if (key == "lookSensitivity")
        step(o.lookSensitivity, 0.1f, 0.1f, 5);
    else if (key == "masterVolume")
        step(o.masterVolume, 0.1f, 0, 1);
    else if (key == "fieldOfView")
        step(o.fieldOfView, 5, 50, 100);
    else if (key == "crosshairSize")
        step(a.crosshairSize, 0.25f, 0.5f, 3);
    else if (key == "invertLook")
        o.invertLook = !o.invertLook;
    else if (key == "fullscreen")
        o.fullscreen = !o.fullscreen;
    else if (key == "vsync")
        o.vsync = !o.vsync;
    else if (key == "quality")
        o.quality = nextOf(qualityPresets(), o.quality);
    else if (key == "reduceFlashes")
        a.reduceFlashes = !a.reduceFlashes;
    else if (key == "highContrastEnemies")
        a.highContrastEnemies = !a.highContrastEnemies;
    else if (key == "crosshairColor")
        a.crosshairColor = nextOf(crosshairColors(), a.crosshairColor);
    else if (key == "crosshairDot")
        a.crosshairDot = !a.crosshairDot;
    else if (key == "soundCues")
        a.soundCues = !a.soundCues;
    else
        return;
    // The service takes the new options before refresh() reads them back. An unknown key has
    // returned above, so nothing is stored for it.
    service.change(o);
    message.clear();
    refresh();
}

// A second call while one action waits simply moves the wait to the new action.
void OptionsScreen::rebind(const std::string& action) {
    rebinding = action;
    // While capturing, the service's input() releases held buttons and presses none, so the key
    // chosen here doesn't also act in the game.
    object().engine().service<OptionsService>().setCapturingKeys(true);
    message = "Press a key for " + action + " (Escape cancels)";
    refresh();
}

// Does nothing unless an action is waiting. Otherwise the wait ends whether the key is bound,
// refused or Escape, and the player clicks the row again for another try.
void OptionsScreen::pressKey(const std::string& name) {
    if (rebinding.empty()) return;
    object().engine().service<OptionsService>().setCapturingKeys(false);
    // Escape is taken as the cancel key before any binding, so it can't be given to an action from
    // this screen.
    if (name == "Escape") {
        rebinding.clear();
        message.clear();
        refresh();
        return;
    }
    std::string text;
    // The service writes its answer into text, and a refused key leaves the options as they were.
    // The waiting action is cleared only afterwards, since it is passed in here.
    object().engine().service<OptionsService>().bind(rebinding, name, &text);
    message = text;
    rebinding.clear();
    refresh();
}

void OptionsScreen::resetToDefaults() {
    object().engine().service<OptionsService>().resetToDefaults();
    rebinding.clear();
    message = "Defaults restored";
    refresh();
}

void OptionsScreen::onFrame() {
    if (rebinding.empty()) return;
    // Tries the engine's keys in enum order, from A to RightAlt, the same range engineKeyOf()
    // searches. If several go down in one frame, the first with a desktop name wins; keys without
    // a name are passed over and the wait goes on.
    for (int k = static_cast<int>(rd::Key::A); k <= static_cast<int>(rd::Key::RightAlt); ++k)
        if (rd::Input::getKeyDown(static_cast<rd::Key>(k))) {
            std::string name = desktopKeyName(k);
            if (!name.empty()) {
                pressKey(name);
                return;
            }
        }
}

// Rewrites every value from the service's current options, so callers need not track which one
// changed.
void OptionsScreen::refresh() {
    const PlayerOptions& o = object().engine().service<OptionsService>().options();
    const Accessibility& a = o.accessibility;
    // A key without a text is skipped, so a row can be taken out of the tables without touching
    // the calls below.
    auto set = [&](const std::string& key, const std::string& text) {
        auto it = values_.find(key);
        if (it != values_.end() && it->second) it->second->text = text;
    };
    set("lookSensitivity", number(o.lookSensitivity, 1));
    set("invertLook", onOff(o.invertLook));
    set("masterVolume", number(o.masterVolume * 100, 0) + "%");
    set("fieldOfView", number(o.fieldOfView, 0));
    set("fullscreen", onOff(o.fullscreen));
    set("vsync", onOff(o.vsync));
    set("quality", o.quality);
    set("reduceFlashes", onOff(a.reduceFlashes));
    set("highContrastEnemies", onOff(a.highContrastEnemies));
    set("crosshairSize", number(a.crosshairSize, 2));
    set("crosshairColor", a.crosshairColor);
    set("crosshairDot", onOff(a.crosshairDot));
    set("soundCues", onOff(a.soundCues));
    // An action's keys are joined with commas, and the waiting action shows "..." instead. The
    // font size follows the joined names: "Left Shift, Right Shift" has 23 characters, more than
    // 14, and gets 18.
    for (const auto& action : bindableActions()) {
        std::string keys;
        if (auto it = o.keys.find(action); it != o.keys.end())
            for (const auto& k : it->second) keys += (keys.empty() ? "" : ", ") + k;
        set("key:" + action, action == rebinding ? "..." : keys);
        // Two long key names ("Left Shift, Right Shift") fit the button at a smaller size.
        if (auto it = values_.find("key:" + action); it != values_.end() && it->second)
            it->second->fontSize = keys.size() > 14 ? 18 : 24;
    }
    if (message_) message_->text = message;
}

// Reads the stored runs again and redraws the chart and the list below it. The size used here
// repeats the one given to the Chart object in build(), and the two must agree for the marks to
// fit the background.
void OptionsScreen::refreshHistory() {
    if (!chart_ || !runs_) return;
    RunHistoryRead read = RunHistory(object().engine().dataDir()).read();
    // The chart's marks are rebuilt each time the page opens.
    const std::vector<rd::Transform*> old = chart_->transform().children();
    // The loop walks a copy of the child list, so destroying a child can't alter the list under
    // it. The background survives because it is a component of the chart object itself.
    for (rd::Transform* child : old) object().engine().destroy(child->object());
    ScoreChart chart = makeScoreChart(read.runs);
    const glm::vec2 size{760, 230};
    rd::SceneObject& c = *chart_;
    // Lines are spread evenly from the bottom edge to the top. With five of them, the second lies
    // at -115 + 230 * 1 / 4 = -57.5.
    for (size_t i = 0; i < chart.gridLines.size(); ++i) {
        float y =
            -size.y / 2 + size.y * static_cast<float>(i) / static_cast<float>(chart.gridLines.size() - 1);
        make(c, "Grid", {0.5f, 0.5f}, {0, y}, {size.x, 2}).addComponent<rd::Image>().color = {1, 1, 1, 0.18f};
        rd::Text& t = label(c, "GridLabel", std::to_string(chart.gridLines[i]), {-size.x / 2 - 60, y},
                            {100, 28}, 20, rd::TextAnchor::MiddleRight);
        t.color = kDim;
    }
    // Turns fractions of the chart's width and height into offsets from its centre: (0.5, 0.5)
    // gives (0, 0) and (1, 1) gives (380, 115).
    auto at = [&](std::pair<float, float> p) {
        return glm::vec2{-size.x / 2 + p.first * size.x, -size.y / 2 + p.second * size.y};
    };
    // The line between points as a row of small dots: the canvas draws upright rectangles only.
    for (size_t i = 0; i + 1 < chart.points.size(); ++i) {
        glm::vec2 a = at(chart.points[i]), b = at(chart.points[i + 1]);
        // About one dot every 4 units: a stretch of 40 gives 10 parts and 9 dots, as the ends are
        // left to the point marks. The minimum of 2 puts one dot halfway between very close points
        // and keeps the divisor above zero.
        int dots = std::max(2, static_cast<int>(glm::length(b - a) / 4));
        for (int d = 1; d < dots; ++d) {
            glm::vec2 p = a + (b - a) * (static_cast<float>(d) / static_cast<float>(dots));
            make(c, "Line", {0.5f, 0.5f}, p, {3, 3}).addComponent<rd::Image>().color = kAccent;
        }
    }
    for (auto p : chart.points)
        make(c, "Point", {0.5f, 0.5f}, at(p), {10, 10}).addComponent<rd::Image>().color = kText;
    if (chart.points.empty())
        label(c, "Empty", "No runs yet: play a map and its score shows here", {0, 0}, {700, 40}, 24,
              rd::TextAnchor::MiddleCenter);
    std::string text;
    const size_t shown = std::min<size_t>(read.runs.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        // Counts back from the end of the list: of eight runs, entries 7, 6, 5, 4 and 3 are shown,
        // in that order.
        const RunRecord& r = read.runs[read.runs.size() - 1 - i];
        char line[256];
        // Fractions of a second are dropped, so 125.9 is shown as 2:05.
        int seconds = static_cast<int>(r.duration);
        // The shortened date is a temporary that lives until the call ends, so its pointer stays
        // valid. A line longer than the buffer is cut short.
        std::snprintf(line, sizeof line,
                      "%s  %-7s  score %-6d  kills %-3d  accuracy %3.0f%%  level %d  %d:%02d  %s\n",
                      r.date.substr(0, 16).replace(10, 1, " ").c_str(), r.map.c_str(), r.score,
                      r.totalKills(), r.accuracy() * 100, r.level, seconds / 60, seconds % 60,
                      r.end == "gameover" ? "game over" : "left");
        text += line;
    }
    runs_->text = text;
}

}  // namespace desktop_ui
