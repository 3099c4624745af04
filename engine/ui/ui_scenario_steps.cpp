/*
 * Adds the scenario steps that play user input: "touch" and "key" feed InputDevices, while
 * "pointerDown", "pointerUp" and "click" send events to UiEvents at an element's centre. Each step
 * is a pair of functions. The first checks the step's JSON alone and throws DataError, so it needs
 * no scene; the second reads the same JSON again and acts. Whether an object exists and is active
 * is known only at that point, and aimAt reports it as a SetupError.
 */
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/ui/ui_setup.h"

namespace rd {

namespace {

// Refers into the step, so the result must not outlive it. A key whose value is null counts as
// present and is left to the caller's type check.
const json& require(const json& step, const char* key) {
    auto it = step.find(key);
    if (it == step.end()) throw DataError(std::string("missing \"") + key + "\"");
    return *it;
}

// Names are compared exactly, including case. Both messages spell the phases out, so a new phase
// has to be added to them by hand.
TouchPhase phaseOf(const json& j) {
    if (!j.is_string())
        throw DataError("\"phase\" must be a text (began, moved, stationary, ended, canceled)");
    for (auto& e : rdEnumNames(TouchPhase{}))
        if (e.name == j.get<std::string>()) return e.value;
    throw DataError("unknown phase \"" + j.get<std::string>() +
                    "\" (began, moved, stationary, ended, canceled)");
}

// Serves as both the check and the reader of "touch". An empty list is valid and means no touches;
// one bad entry refuses the whole step.
std::vector<InputDevices::TouchInput> readTouches(const json& step) {
    const json& list = require(step, "touches");
    if (!list.is_array()) throw DataError("\"touches\" must be a list");
    std::vector<InputDevices::TouchInput> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& t = list[i];
        try {
            if (!t.is_object()) throw DataError("expected {finger, phase, position}");
            InputDevices::TouchInput in;
            const json& finger = require(t, "finger");
            if (!finger.is_number_integer()) throw DataError("\"finger\" must be an integer");
            in.fingerId = finger.get<int>();
            in.phase = phaseOf(require(t, "phase"));
            in.position = stepVec2(t, "position");
            // The flags record that the step gave the value, so that an explicit [0, 0] can be
            // told from an absent key.
            if (t.contains("delta")) {
                in.hasDelta = true;
                in.delta = stepVec2(t, "delta");
            }
            if (t.contains("raw")) {
                in.hasRaw = true;
                in.raw = stepVec2(t, "raw");
            }
            out.push_back(in);
        } catch (const DataError& e) {
            // Puts the entry's index in front, as in: touches[0]: unknown phase "down".
            throw DataError("touches[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return out;
}

Key readKey(const json& step) {
    const json& k = require(step, "key");
    Key key{};
    // The text check must come first, as get would throw the JSON library's own error on a number.
    // dump prints a value of any type for the message.
    if (!k.is_string() || !keyFromName(k.get<std::string>(), key))
        throw DataError("unknown key " + k.dump() + " (such as \"Escape\", \"W\", \"UpArrow\", \"Space\")");
    return key;
}

// Comparing JSON with a text is simply false for other types, so a number or null ends in the same
// error as a wrong word.
bool readDown(const json& step) {
    const json& s = require(step, "state");
    if (s == "down") return true;
    if (s == "up") return false;
    throw DataError("\"state\" must be \"down\" or \"up\"");
}

// Checks the form of the path only; the object itself is looked up when the step runs.
void validateObject(const json& step) {
    const json& o = require(step, "object");
    if (!o.is_string() || o.get<std::string>().empty()) throw DataError("\"object\" must be an object path");
}

/// The centre of the element's rectangle, with a warning when something else lies on top there.
glm::vec2 aimAt(const std::string& stepName, const json& step) {
    // Relies on validateObject having passed: the step is const, and reading an absent key from a
    // const JSON object is undefined.
    std::string path = step["object"].get<std::string>();
    SceneObject* o = Engine::current().findByPath(path);
    if (!o) throw SetupError(stepName + ": no object \"" + path + "\"");
    if (!o->activeInHierarchy()) throw SetupError(stepName + ": " + path + " is not active");
    auto* rt = o->getComponent<RectTransform>();
    if (!rt) throw SetupError(stepName + ": " + path + " is not a UI element (no RectTransform)");
    glm::vec2 c = rt->screenRect().center();
    SceneObject* top = UiEvents::raycast(c);
    // A child on top, such as a label inside a button, counts as hitting the element. Anything
    // else, or nothing at all, gives a warning, and the point is still returned.
    if (top != o && !(top && top->transform().isChildOf(o->transform()))) {
        char where[64];
        // snprintf cuts the text off at 64 bytes, which matters because a huge float can print
        // about 40 digits.
        std::snprintf(where, sizeof where, "(%.1f, %.1f)", c.x, c.y);
        Log::warning(
            stepName + " on " + path + ": at " + where + " " +
            (top ? "the topmost element is " + top->path() : std::string("no element takes the pointer")));
    }
    return c;
}

}  // namespace

void addUiScenarioSteps(ScenarioSteps& steps) {
    steps.add("touch", {[](const json& s) { readTouches(s); },
                        [](const json& s, ScenarioOutput&) {
                            // Each step dispatches straight away, so several steps in one frame
                            // are handed on in list order and not as one batch.
                            InputDevices::setTouches(readTouches(s));
                            InputDevices::dispatch();
                        }});
    steps.add("key", {[](const json& s) {
                          readKey(s);
                          readDown(s);
                      },
                      [](const json& s, ScenarioOutput&) {
                          InputDevices::keyEvent(readKey(s), readDown(s));
                          InputDevices::dispatch();
                      }});
    steps.add("pointerDown", {validateObject, [](const json& s, ScenarioOutput&) {
                                  UiEvents::pointerDown(aimAt("pointerDown", s));
                              }});
    steps.add("pointerUp", {validateObject, [](const json& s, ScenarioOutput&) {
                                // A release with nothing held is only a warning, so the scenario
                                // goes on.
                                if (!UiEvents::pointerUp(aimAt("pointerUp", s)))
                                    Log::warning("pointerUp on " + s["object"].get<std::string>() +
                                                 ": no pointerDown is held");
                            }});
    steps.add("click", {validateObject, [](const json& s, ScenarioOutput&) {
                            // The point is worked out once, so press and release land on the same
                            // spot even if the handler of the press moves the element.
                            glm::vec2 c = aimAt("click", s);
                            UiEvents::pointerDown(c);
                            UiEvents::pointerUp(c);
                        }});
}

}  // namespace rd
