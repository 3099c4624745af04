/*
 * Turns a live run into a replayable scenario by comparing the input state on either side of the
 * devices in each frame. start() stores the opening conditions and brings in a second service;
 * from then on input() takes the "before" snapshot and that service calls capture(), which appends
 * a step for each difference. The order numbers of the two services must enclose those of the
 * devices, or the differences come out empty. scenario() joins the opening conditions, the frame
 * times and the steps into one document, and write() lays it out as text. The step kinds that a
 * replay needs for the mouse and the screen size are registered at the end.
 */
#include "app/desktop/input_recorder.h"

#include <algorithm>
#include <fstream>

#include "engine/core/virtual_input.h"
#include "engine/scenes.h"
#include "engine/settings.h"

namespace app {

namespace {

// Keys are walked from 0 up to and including RightAlt, so a key numbered above it would not be
// recorded.
constexpr int kKeyCount = static_cast<int>(rd::Key::RightAlt) + 1;
// The game's stored settings that change how it plays (the look's gain) or what it shows.
constexpr const char* kSettingKeys[] = {"bestscore", "sound", "unlockLevel2", "lens",
                                        "Agree to the privacy policy"};
// Statics that a final dump shows when the build has them.
constexpr const char* kFinalStatics[] = {"SpawEnemy.score", "SpawEnemy.level"};

rd::json vec2(glm::vec2 v) { return rd::json::array({v.x, v.y}); }

// Looks the phase up in the enum's name table; a value that is not there is written as "began".
std::string phaseName(rd::TouchPhase p) {
    for (auto& e : rdEnumNames(p))
        if (e.value == p) return std::string(e.name);
    return "began";
}

/// What the state of last frame's touches becomes by ageing alone (see InputDevices::beginFrame).
std::vector<rd::Touch> aged(std::vector<rd::Touch> t) {
    // A lifted finger's touch lasts for one frame, so it drops out here; the others stay where
    // they are, without movement.
    std::erase_if(t, [](const rd::Touch& x) {
        return x.phase == rd::TouchPhase::Ended || x.phase == rd::TouchPhase::Canceled;
    });
    for (auto& x : t) {
        x.phase = rd::TouchPhase::Stationary;
        x.deltaPosition = glm::vec2(0.0f);
    }
    return t;
}

// The form of std::equal with both ends also compares the lengths, so a finger gained or lost
// counts as a difference. Positions are compared exactly: the smallest movement is worth a step.
bool sameTouches(const std::vector<rd::Touch>& a, const std::vector<rd::Touch>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const rd::Touch& x, const rd::Touch& y) {
        return x.fingerId == y.fingerId && x.phase == y.phase && x.position == y.position &&
               x.rawPosition == y.rawPosition && x.deltaPosition == y.deltaPosition;
    });
}

/// The second half of the recorder: runs after the devices, before scenario steps (-1000) and
/// the input listeners.
class RecorderTail : public rd::EngineService {
public:
    explicit RecorderTail(rd::Engine& e) : engine_(e) {}
    int order() const override { return -1100; }
    void input() override {
        // The recorder is looked up in each frame, and nothing happens when the engine has none.
        if (auto* r = engine_.findService<InputRecorder>()) r->capture();
    }

private:
    rd::Engine& engine_;
};

}  // namespace

const std::vector<std::string>& inputVocabulary() {
    static const std::vector<std::string> names = {
        "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Fire", "Reload", "Jump", "ChangeWeapon", "Sprint"};
    return names;
}

InputRecorder::InputRecorder(rd::Engine& engine) : engine_(engine) {}

void InputRecorder::start(rd::json scene, const std::vector<std::string>& names) {
    names_ = inputVocabulary();
    // A name that is already in the vocabulary is skipped; listed twice, "Jump" would be written
    // as two presses in the same frame.
    for (const auto& n : names)
        if (std::find(names_.begin(), names_.end(), n) == names_.end()) names_.push_back(n);
    rd::json settings = rd::json::object();
    auto& store = rd::Settings::store();
    // Settings that were never stored are left out, so the file does not present them as set.
    for (const char* k : kSettingKeys)
        if (store.hasKey(k)) settings[k] = store.dump(k);
    start_ = {{"scene", std::move(scene)},
              {"seed", engine_.config().seed},
              {"screen", {rd::Screen::width(), rd::Screen::height()}},
              {"settings", settings}};
    frameTimes_.clear();
    steps_ = rd::json::array();
    // The base for the first captured frame: a finger already down is compared with this state.
    touches_ = rd::Input::touches();
    recording_ = true;
    // Without the second service, input() would take snapshots that nothing compares.
    engine_.service<RecorderTail>();
}

// The lists are parallel: buttons and axes follow names_, keys follow the key's number. capture()
// compares two snapshots by index, so names_ must not change between them.
InputRecorder::Snapshot InputRecorder::snapshot() const {
    Snapshot s;
    for (const auto& n : names_) {
        s.buttons.push_back(rd::Input::getButton(n));
        s.axes.push_back(rd::Input::getAxis(n));
    }
    for (int k = 0; k < kKeyCount; ++k) s.keys.push_back(rd::Input::getKey(static_cast<rd::Key>(k)));
    s.mouse = rd::Input::mousePosition();
    for (int b = 0; b < 3; ++b) s.mouseButtons[b] = rd::Input::getMouseButton(b);
    s.width = rd::Screen::width();
    s.height = rd::Screen::height();
    return s;
}

void InputRecorder::input() {
    if (recording_) before_ = snapshot();
}

// Stamps the step with the engine's current frame, replacing any "frame" the caller put in.
void InputRecorder::add(rd::json step) {
    step["frame"] = engine_.clock().frameCount;
    steps_.push_back(std::move(step));
}

void InputRecorder::capture() {
    if (!recording_) return;
    const long frame = engine_.clock().frameCount;
    // Every captured frame adds a time, even one without input, because frames() and the closing
    // frame are counted from this list.
    frameTimes_.push_back(engine_.clock().unscaledDeltaTime);
    const Snapshot now = snapshot();

    if (now.width != before_.width || now.height != before_.height)
        add({{"do", "screenSize"}, {"size", {now.width, now.height}}});

    // A press and a release in one frame keep their order: the one that undoes the state it
    // started from comes first.
    for (size_t i = 0; i < names_.size(); ++i) {
        const auto* b = engine_.virtualInput().button(names_[i]);
        if (b) {
            // The frame stamps also show a tap that begins and ends within one frame, where the
            // snapshots before and after agree.
            const bool pressed = b->pressedFrame == frame, released = b->releasedFrame == frame;
            rd::json press = {{"do", "press"}, {"button", names_[i]}};
            rd::json release = {{"do", "release"}, {"button", names_[i]}};
            if (pressed && released) {
                // A button that was up gives press, release and ends up; one that was held gives
                // release, press and ends held.
                add(before_.buttons[i] ? release : press);
                add(before_.buttons[i] ? press : release);
            } else if (pressed) {
                add(press);
            } else if (released) {
                add(release);
            }
        }
        // Compared with the start of this same frame, not with the last capture: a value the game
        // set late in the previous frame is already in before_ and gives no step.
        if (now.axes[i] != before_.axes[i])
            add({{"do", "axis"}, {"name", names_[i]}, {"value", now.axes[i]}});
    }

    for (int k = 0; k < kKeyCount; ++k) {
        const auto key = static_cast<rd::Key>(k);
        const bool down = rd::Input::getKeyDown(key), up = rd::Input::getKeyUp(key);
        rd::json d = {{"do", "key"}, {"key", rd::keyName(key)}, {"state", "down"}};
        rd::json u = {{"do", "key"}, {"key", rd::keyName(key)}, {"state", "up"}};
        if (down && up) {
            // The same rule as for the buttons: a key held before the frame went up first, then
            // down again.
            add(before_.keys[k] ? u : d);
            add(before_.keys[k] ? d : u);
        } else if (down) {
            add(d);
        } else if (up) {
            add(u);
        }
    }

    rd::json mouse = {{"do", "mouse"}};
    if (now.mouse != before_.mouse) mouse["position"] = vec2(now.mouse);
    rd::json downs = rd::json::array(), ups = rd::json::array();
    for (int b = 0; b < 3; ++b) {
        if (rd::Input::getMouseButtonDown(b)) downs.push_back(b);
        if (rd::Input::getMouseButtonUp(b)) ups.push_back(b);
    }
    if (!downs.empty()) mouse["down"] = downs;
    if (!ups.empty()) mouse["up"] = ups;
    // The wheel is a movement, not a state, so it is compared with zero instead of the earlier
    // snapshot.
    if (glm::vec2 w = rd::Input::mouseScrollDelta(); w != glm::vec2(0.0f)) mouse["wheel"] = vec2(w);
    // The object starts with "do" alone; a size above 1 means that at least one part changed.
    if (mouse.size() > 1) add(std::move(mouse));

    const std::vector<rd::Touch>& touches = rd::Input::touches();
    // Ageing is left to the replay's own devices. A finger that moved last frame and now rests
    // matches its aged copy and gives no step; any other change writes the full list of touches,
    // not just the finger that changed.
    if (!sameTouches(touches, aged(touches_))) {
        rd::json list = rd::json::array();
        for (const auto& t : touches)
            list.push_back({{"finger", t.fingerId},
                            {"phase", phaseName(t.phase)},
                            {"position", vec2(t.position)},
                            {"delta", vec2(t.deltaPosition)},
                            {"raw", vec2(t.rawPosition)}});
        add({{"do", "touch"}, {"touches", list}});
    }
    // Kept even when no step was written, since the next frame has to age from what the touches
    // were now.
    touches_ = touches;
}

rd::json InputRecorder::finalDumps(rd::Engine& engine) {
    rd::json steps = rd::json::array();
    steps.push_back({{"do", "dump"}, {"tag", "Player"}});
    steps.push_back({{"do", "dump"}, {"tag", "Enemy"}});
    for (const char* s : kFinalStatics) {
        try {
            // A trial dump whose result is dropped: it throws for a static that cannot be read,
            // and the step is then left out.
            rd::dumpStatic(engine, s);
            steps.push_back({{"do", "dump"}, {"static", s}});
        } catch (const std::exception&) {
            // Not in this build.
        }
    }
    return steps;
}

rd::json InputRecorder::scenario() const {
    rd::json sc = start_;
    double total = 0;
    for (float t : frameTimes_) total += t;
    // With no frames recorded, `dt` falls back to 1/60 s.
    const float last = frameTimes_.empty() ? 1.0f / 60.0f : frameTimes_.back();
    sc["dt"] = last;
    // Frames past the list take `dt`: the closing run of frames as long as the last is left out.
    std::vector<float> times = frameTimes_;
    while (!times.empty() && times.back() == last) times.pop_back();
    // For times of 0.01, 0.02 and 0.02 s, `dt` is 0.02, the list is [0.01] and `until` is 1.05. A
    // run with one constant step leaves the list empty.
    sc["frameTimes"] = times;
    // The quit ends the replay; `until` only has to lie past it.
    sc["until"] = total + 1.0;
    rd::json steps = steps_;
    // Counted from the recording's start, while the steps carry the engine's frame number. The two
    // agree when start() comes before the engine's first frame: 200 recorded frames then close in
    // frame 201.
    const long end = frames() + 1;
    for (auto s : finalDumps(engine_)) {
        s["frame"] = end;
        steps.push_back(std::move(s));
    }
    steps.push_back({{"frame", end}, {"do", "quit"}});
    sc["steps"] = std::move(steps);
    return sc;
}

bool InputRecorder::write(const std::filesystem::path& file, std::string* error) const {
    const rd::json sc = scenario();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    // One key per line and one step per line, so a report reads (and diffs) well.
    out << "{\n";
    bool first = true;
    for (auto& [k, v] : sc.items()) {
        if (k == "steps") continue;
        out << (first ? "" : ",\n") << "  " << rd::json(k).dump() << ": " << v.dump();
        first = false;
    }
    // The leading comma needs at least one key printed above; scenario() sets "dt", "frameTimes"
    // and "until" in any case.
    out << ",\n  \"steps\": [";
    for (size_t i = 0; i < sc["steps"].size(); ++i)
        out << (i ? ",\n    " : "\n    ") << sc["steps"][i].dump();
    out << "\n  ]\n}\n";
    // Pushes out what is still buffered, so that a write that fails late, as on a full disk, shows
    // in the check below.
    out.flush();
    if (!out) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

void addRecordScenarioSteps(rd::ScenarioSteps& steps) {
    auto buttonsOf = [](const rd::json& s, const char* key) {
        std::vector<int> out;
        // A missing list means no buttons; the check and the run both rely on this.
        if (!s.contains(key)) return out;
        if (!s[key].is_array())
            throw rd::DataError(std::string("\"") + key + "\": expected a list of buttons");
        for (auto& b : s[key]) {
            // The type is tested first, so get<int>() is reached only for integers. A list such as
            // [7] is refused.
            if (!b.is_number_integer() || b.get<int>() < 0 || b.get<int>() > 2)
                throw rd::DataError(std::string("\"") + key + "\": expected mouse buttons 0, 1 or 2");
            out.push_back(b.get<int>());
        }
        return out;
    };
    // The first function checks a step and is called for its exceptions alone, the second one runs
    // it. Both hold buttonsOf by copy, because they outlive this call.
    steps.add("mouse", {[buttonsOf](const rd::json& s) {
                            if (s.contains("position")) rd::stepVec2(s, "position");
                            if (s.contains("wheel")) rd::stepVec2(s, "wheel");
                            buttonsOf(s, "down");
                            buttonsOf(s, "up");
                        },
                        [buttonsOf](const rd::json& s, rd::ScenarioOutput&) {
                            // The pointer moves before the buttons act, so a press in the same
                            // step lands at the new position.
                            if (s.contains("position"))
                                rd::InputDevices::mouseMove(rd::stepVec2(s, "position"));
                            for (int b : buttonsOf(s, "down")) rd::InputDevices::mouseButton(b, true);
                            for (int b : buttonsOf(s, "up")) rd::InputDevices::mouseButton(b, false);
                            if (s.contains("wheel")) rd::InputDevices::mouseWheel(rd::stepVec2(s, "wheel"));
                            rd::InputDevices::dispatch();
                        }});
    steps.add("screenSize", {[](const rd::json& s) {
                                 if (!s.contains("size") || !s["size"].is_array() || s["size"].size() != 2 ||
                                     !s["size"][0].is_number_integer() || !s["size"][1].is_number_integer())
                                     throw rd::DataError("\"size\": expected [width, height] in pixels");
                             },
                             [](const rd::json& s, rd::ScenarioOutput&) {
                                 rd::Screen::setSize(s["size"][0].get<int>(), s["size"][1].get<int>());
                             }});
}

}  // namespace app
