/*
 * Turns a JSON document into an animator controller, stopping at the first problem with an error
 * that names its place. Parameters are read first, then states, then transitions and the default
 * state, because the later parts refer to the earlier ones by name and those names are turned into
 * indices as they are read. The controller under construction is passed through all the readers
 * and serves as their lookup table. Code after a fail call counts on fail not returning.
 */
#include "engine/animation/controller.h"

#include <algorithm>

#include "engine/animation/clip.h"
#include "engine/animation/json_read.h"

namespace rd {

using namespace animdata;

// Exact match by linear search; -1 when there is none. While a controller is being read it finds
// only the parameters added so far, which is what the duplicate check in readParameters needs.
int AnimatorController::parameterIndex(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Works as parameterIndex does. The result stays valid only while the order of the states is
// unchanged, since transitions store it.
int AnimatorController::stateIndex(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

using Ctrl = AnimatorController;

void readParameters(Ctrl& c, const json& list) {
    requireArray(list, "/parameters");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = at("/parameters", i);
        const json& p = requireObject(list[i], w);
        onlyKeys(p, {"name", "type", "default"}, w);
        Ctrl::Parameter par;
        // Presence is checked before each read because operator[] on a const json must not be
        // given a key that is absent.
        if (!p.contains("name")) fail(w, "missing \"name\"");
        par.name = text(p["name"], at(w, "name"));
        if (c.parameterIndex(par.name) >= 0)
            fail(at(w, "name"), "parameter \"" + par.name + "\" is declared twice");
        std::string type = p.contains("type") ? text(p["type"], at(w, "type")) : "float";
        if (type == "float")
            par.kind = Ctrl::Parameter::Kind::Float;
        else if (type == "trigger")
            par.kind = Ctrl::Parameter::Kind::Trigger;
        else
            fail(at(w, "type"), "unknown parameter type \"" + type + "\" (float or trigger)");
        if (p.contains("default")) {
            // Refused whatever the value, even 0. The kind has to be settled before this point,
            // and a parameter without a type counts as a float.
            if (par.kind == Ctrl::Parameter::Kind::Trigger)
                fail(at(w, "default"), "a trigger has no default");
            par.defaultValue = number(p["default"], at(w, "default"));
        }
        c.parameters.push_back(std::move(par));
    }
}

// Appends the states in document order, so a state's index is its place in the list. The name is
// checked before the clip is loaded, so a bad or repeated name costs no load.
void readStates(Ctrl& c, const json& list,
                const std::function<std::shared_ptr<AnimationClip>(std::string_view)>& load) {
    requireArray(list, "/states");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = at("/states", i);
        const json& s = requireObject(list[i], w);
        onlyKeys(s, {"name", "clip", "speed", "hooks"}, w);
        Ctrl::State st;
        if (!s.contains("name")) fail(w, "missing \"name\"");
        st.name = text(s["name"], at(w, "name"));
        // The name "*" is reserved: stateRef reads it as any state in a transition's "from", so a
        // state called that could not be referred to there.
        if (st.name.empty() || st.name == "*") fail(at(w, "name"), "a state needs a name other than \"*\"");
        if (c.stateIndex(st.name) >= 0) fail(at(w, "name"), "state \"" + st.name + "\" is declared twice");
        // A missing or null clip gives a state without one. A clip that is named but cannot be
        // loaded is an error instead.
        if (s.contains("clip") && !s["clip"].is_null()) {
            st.clipPath = text(s["clip"], at(w, "clip"));
            // Called once for each state that names a clip, even if two states give the same path;
            // whether they then share one clip is up to the loader.
            st.clip = load(st.clipPath);
            if (!st.clip) fail(at(w, "clip"), "clip \"" + st.clipPath + "\" not found");
        }
        if (s.contains("speed")) st.speed = number(s["speed"], at(w, "speed"));
        if (s.contains("hooks")) {
            const json& h = requireArray(s["hooks"], at(w, "hooks"));
            for (size_t k = 0; k < h.size(); ++k) st.hooks.push_back(text(h[k], at(at(w, "hooks"), k)));
        }
        c.states.push_back(std::move(st));
    }
}

// Resolves a state name to its index. Only a transition's source may be "*"; elsewhere that falls
// through to the lookup and fails, since no state can have this name.
int stateRef(const Ctrl& c, const json& j, const std::string& where, bool anyAllowed) {
    std::string n = text(j, where);
    if (anyAllowed && n == "*") return Ctrl::Transition::kAnyState;
    int i = c.stateIndex(n);
    if (i < 0) fail(where, "no state named \"" + n + "\"");
    return i;
}

// Reads one of two forms, chosen by whether "trigger" is present. With a float parameter Speed at
// index 1, {"parameter": "Speed", "greater": 0.1} becomes parameter 1, kind Greater, threshold
// 0.1.
Ctrl::Condition readCondition(const Ctrl& c, const json& j, const std::string& w) {
    requireObject(j, w);
    Ctrl::Condition cond;
    if (j.contains("trigger")) {
        // Allowing just this key refuses a mix of both forms, such as a trigger with a threshold.
        onlyKeys(j, {"trigger"}, w);
        std::string n = text(j["trigger"], at(w, "trigger"));
        cond.kind = Ctrl::Condition::Kind::Trigger;
        cond.parameter = c.parameterIndex(n);
        // The index test comes first so that -1 is never used as a subscript. A float parameter of
        // that name is refused as well.
        if (cond.parameter < 0 || c.parameters[cond.parameter].kind != Ctrl::Parameter::Kind::Trigger)
            fail(at(w, "trigger"), "no trigger parameter named \"" + n + "\"");
        return cond;
    }
    onlyKeys(j, {"parameter", "greater", "less"}, w);
    if (!j.contains("parameter"))
        fail(w, "expected {\"trigger\": T} or {\"parameter\": P, \"greater\"|\"less\": x}");
    std::string n = text(j["parameter"], at(w, "parameter"));
    cond.parameter = c.parameterIndex(n);
    if (cond.parameter < 0 || c.parameters[cond.parameter].kind != Ctrl::Parameter::Kind::Float)
        fail(at(w, "parameter"), "no float parameter named \"" + n + "\"");
    // The two are equal when both or neither are given, so this one test refuses both mistakes.
    if (j.contains("greater") == j.contains("less")) fail(w, "give one of \"greater\" or \"less\"");
    cond.kind = j.contains("greater") ? Ctrl::Condition::Kind::Greater : Ctrl::Condition::Kind::Less;
    cond.threshold = number(j.contains("greater") ? j["greater"] : j["less"],
                            at(w, j.contains("greater") ? "greater" : "less"));
    return cond;
}

// Needs the parameters and states complete, as each reference is resolved at once. Transitions are
// sorted into two groups while reading, but error places use the position in the document.
void readTransitions(Ctrl& c, const json& list) {
    requireArray(list, "/transitions");
    std::vector<Ctrl::Transition> any, own;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = at("/transitions", i);
        const json& t = requireObject(list[i], w);
        onlyKeys(
            t, {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "canTransitionToSelf"}, w);
        Ctrl::Transition tr;
        if (!t.contains("from")) fail(w, "missing \"from\" (a state name, or \"*\" for any state)");
        if (!t.contains("to")) fail(w, "missing \"to\"");
        tr.from = stateRef(c, t["from"], at(w, "from"), true);
        tr.to = stateRef(c, t["to"], at(w, "to"), false);
        if (t.contains("conditions")) {
            const json& cl = requireArray(t["conditions"], at(w, "conditions"));
            for (size_t k = 0; k < cl.size(); ++k)
                tr.conditions.push_back(readCondition(c, cl[k], at(at(w, "conditions"), k)));
        }
        if (t.contains("hasExitTime")) tr.hasExitTime = boolean(t["hasExitTime"], at(w, "hasExitTime"));
        if (t.contains("exitTime")) {
            tr.exitTime = number(t["exitTime"], at(w, "exitTime"));
            if (tr.exitTime < 0) fail(at(w, "exitTime"), "an exit time cannot be negative");
            // An exit time alone switches its use on: {"exitTime": 0.5} sets hasExitTime. An
            // explicit "hasExitTime": false is kept, and such a transition then needs conditions.
            if (!t.contains("hasExitTime")) tr.hasExitTime = true;
        }
        if (t.contains("duration")) {
            tr.duration = number(t["duration"], at(w, "duration"));
            if (tr.duration < 0) fail(at(w, "duration"), "a duration cannot be negative");
        }
        if (t.contains("canTransitionToSelf"))
            tr.canTransitionToSelf = boolean(t["canTransitionToSelf"], at(w, "canTransitionToSelf"));
        // Must follow the exit time handling above, which can still set hasExitTime. An empty
        // condition list counts as none.
        if (!tr.hasExitTime && tr.conditions.empty())
            fail(w, "a transition needs conditions or an exit time (it would fire at once, every frame)");
        (tr.from == Ctrl::Transition::kAnyState ? any : own).push_back(std::move(tr));
    }
    // Any-state transitions go first, and each group keeps its document order. Sources Idle, *,
    // Walk, * at 0 to 3 end up in the order 1, 3, 0, 2, so an index into this vector need not
    // match the document.
    c.transitions = std::move(any);
    c.transitions.insert(c.transitions.end(), own.begin(), own.end());
}

}  // namespace

// The result is returned only once everything has been read; on an error the exception drops the
// partly filled controller.
std::shared_ptr<AnimatorController> controllerFromJson(
    const json& j, const std::function<std::shared_ptr<AnimationClip>(std::string_view)>& loadClip) {
    requireObject(j, "");
    onlyKeys(j, {"parameters", "states", "transitions", "defaultState"}, "");
    auto c = std::make_shared<Ctrl>();
    if (j.contains("parameters")) readParameters(*c, j["parameters"]);
    if (!j.contains("states")) fail("", "missing \"states\"");
    readStates(*c, j["states"], loadClip);
    // Separate from the missing-member check above: here the list is present but empty, which
    // would leave no state to start in.
    if (c->states.empty()) fail("/states", "a controller needs at least one state");
    if (j.contains("transitions")) readTransitions(*c, j["transitions"]);
    // Resolved after the states are known. When absent, defaultState keeps the value it was
    // constructed with.
    if (j.contains("defaultState")) c->defaultState = stateRef(*c, j["defaultState"], "/defaultState", false);
    return c;
}

}  // namespace rd
