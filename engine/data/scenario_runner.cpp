/*
 * Turns a scenario file into checked data and plays it against a fresh engine, writing each event
 * as one line of JSON. readScenario refuses a bad file with a path and a reason and runs the
 * `validate` of each step, which is why the `run` functions read their arguments with few checks.
 * runScenario then applies settings and sections, loads the first scene and runs frames until the
 * time is up or something asks to stop. In each frame StepDriver fires the steps that are due, and
 * their results and the log go out through StreamOutput. Reading and running look steps up by
 * name, so both need the same step table.
 */
#include "engine/scenario.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "engine/data/scene_loader.h"
#include "engine/data/scene_manager.h"
#include "engine/input.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/timing.h"

namespace rd {

// Expects an integer; callers test that first. Unsigned numbers are compared as unsigned, because
// 18446744073709551615 read as a signed 64-bit number would be -1 and pass. 4294967297 is refused
// instead of wrapping to 1.
std::int32_t int32FromJson(const json& j) {
    bool inRange = j.is_number_unsigned()
                       ? j.get<std::uint64_t>() <= INT32_MAX
                       : j.get<std::int64_t>() >= INT32_MIN && j.get<std::int64_t>() <= INT32_MAX;
    if (!inRange) throw DataError("integer " + j.dump() + " out of the 32-bit range");
    return j.get<std::int32_t>();
}

// A double such as 1e39 is finite in the file but becomes infinity as a float, so the check comes
// after the conversion.
float floatFromJson(const json& j) {
    float f = j.get<float>();
    if (!std::isfinite(f)) throw DataError("number " + j.dump() + " out of the float range");
    return f;
}

// Takes a plain JSON value or an object with one key that names the type. The second form settles
// what plain JSON leaves open: 1 gives an int, {"float": 1} gives a float. Null gives an empty
// Value and [] an empty list of texts. Objects with no key or several fall through to the last
// error.
Value valueFromJson(const json& j) {
    if (j.is_null()) return {};
    if (j.is_object() && j.size() == 1) {
        auto it = j.begin();
        const std::string& k = it.key();
        const json& v = it.value();
        if (k == "int" && v.is_number_integer()) return Value(int32FromJson(v));
        if (k == "float" && v.is_number()) return Value(floatFromJson(v));
        if (k == "bool" && v.is_boolean()) return Value(v.get<bool>());
        if (k == "text" && v.is_string()) return Value(v.get<std::string>());
        // An element that is not a text throws a json exception here, not a DataError;
        // readScenario catches both kinds around a step's validation.
        if (k == "texts" && v.is_array()) return Value(v.get<std::vector<std::string>>());
        throw DataError("expected {\"int\": n}, {\"float\": x}, {\"bool\": b} or {\"text\": s}");
    }
    // Must come before the test for any number, which is true for integers as well and would make
    // 1 a float.
    if (j.is_number_integer()) return Value(int32FromJson(j));
    if (j.is_number()) return Value(floatFromJson(j));
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_array()) {
        std::vector<std::string> texts;
        for (auto& e : j) {
            if (!e.is_string()) throw DataError("expected a list of texts");
            texts.push_back(e.get<std::string>());
        }
        return Value(std::move(texts));
    }
    throw DataError("expected a value");
}

namespace {

// ---- checking ----

void need(const json& step, const char* key, bool (json::*is)() const noexcept, const char* what) {
    // The key has to be known to exist before the next line, since reading an absent key of a
    // const JSON object is undefined.
    if (!step.contains(key)) throw DataError(std::string("missing \"") + key + "\"");
    if (!(step[key].*is)()) throw DataError(std::string("\"") + key + "\": expected " + what);
}
void needText(const json& s, const char* k) { need(s, k, &json::is_string, "a text"); }
void needNumber(const json& s, const char* k) { need(s, k, &json::is_number, "a number"); }

/// The component a step names: `object` (+ `component` type), or only `component`: the first
/// active component of that type in the loaded scenes.
Component* stepComponent(Engine& e, const json& step, SceneObject** objectOut = nullptr) {
    // An empty type stands for "no component given".
    std::string type = step.value("component", "");
    const ClassInfo* ci = nullptr;
    if (!type.empty()) {
        ci = e.types().find(type);
        // Lookups that fail here throw while the scenario runs; StepDriver logs the error and goes
        // on with the next step.
        if (!ci) throw DataError("unknown component type \"" + type + "\"");
    }
    if (step.contains("object")) {
        std::string path = step["object"].get<std::string>();
        SceneObject* o = e.findByPath(path);
        if (!o) throw DataError("no object \"" + path + "\"");
        if (objectOut) *objectOut = o;
        // The one case that returns null: an object without a component type. Callers that use the
        // result must have demanded `component`; `dump` uses only the object handed out.
        if (!ci) return nullptr;
        Component* c = o->getComponent(*ci);
        if (!c) throw DataError("object \"" + path + "\" has no " + type);
        return c;
    }
    Component* c = ci ? e.findFirst(*ci) : nullptr;
    if (!c) throw DataError("no active " + type);
    if (objectOut) *objectOut = &c->object();
    return c;
}

}  // namespace

// Each step is a pair: `validate` runs while the file is read and throws DataError for bad
// arguments, `run` acts in the frame when the step is due. What depends on the loaded scenes, such
// as whether an object exists, can only be found in `run`.
void addCoreScenarioSteps(ScenarioSteps& steps) {
    steps.add("press",
              {[](const json& s) { needText(s, "button"); },
               [](const json& s, ScenarioOutput&) { Input::pressButton(s["button"].get<std::string>()); }});
    steps.add("release",
              {[](const json& s) { needText(s, "button"); },
               [](const json& s, ScenarioOutput&) { Input::releaseButton(s["button"].get<std::string>()); }});
    steps.add("axis", {[](const json& s) {
                           needText(s, "name");
                           needNumber(s, "value");
                           // Called for its throw alone: 1e39 is refused on reading, so `run` can
                           // take the float directly.
                           floatFromJson(s["value"]);
                       },
                       [](const json& s, ScenarioOutput&) {
                           Input::setAxis(s["name"].get<std::string>(), s["value"].get<float>());
                       }});
    steps.add("timescale",
              {[](const json& s) {
                   needNumber(s, "value");
                   double v = s["value"].get<double>();
                   if (v < 0 || v > kMaxTimeScale)
                       throw DataError("\"value\": expected a time scale from 0 to " +
                                       fmt::format("{}", kMaxTimeScale));
               },
               [](const json& s, ScenarioOutput&) { Time::setTimeScale(s["value"].get<float>()); }});
    steps.add("message", {[](const json& s) {
                              needText(s, "object");
                              needText(s, "name");
                              // Converted only to find faults early; `run` converts the same JSON
                              // again.
                              if (s.contains("value")) valueFromJson(s["value"]);
                          },
                          [](const json& s, ScenarioOutput&) {
                              Engine& e = Engine::current();
                              std::string path = s["object"].get<std::string>();
                              SceneObject* o = e.findByPath(path);
                              if (!o) throw DataError("no object \"" + path + "\"");
                              o->sendMessage(s["name"].get<std::string>(),
                                             s.contains("value") ? valueFromJson(s["value"]) : Value{});
                          }});
    steps.add("call", {[](const json& s) {
                           if (!s.contains("object") && !s.contains("component"))
                               throw DataError("missing \"object\" or \"component\"");
                           if (s.contains("object")) needText(s, "object");
                           needText(s, "component");
                           needText(s, "method");
                           if (s.contains("args")) {
                               // An operation takes one Value, so a longer list has nowhere to go.
                               // An absent or empty list passes an empty Value.
                               if (!s["args"].is_array() || s["args"].size() > 1)
                                   throw DataError("\"args\": expected a list of at most one value");
                               for (auto& a : s["args"]) valueFromJson(a);
                           }
                       },
                       [](const json& s, ScenarioOutput& out) {
                           Engine& e = Engine::current();
                           Component* c = stepComponent(e, s);
                           std::string method = s["method"].get<std::string>();
                           const OperationInfo* op = c->classInfo().operation(method);
                           if (!op)
                               throw DataError(c->classInfo().name + " has no operation \"" + method + "\"");
                           Value arg = s.contains("args") && !s["args"].empty() ? valueFromJson(s["args"][0])
                                                                                : Value{};
                           Value result;
                           // The result goes out as a `call` event, so a scenario can observe what
                           // an operation returned.
                           e.callOperation(*c, *op, arg, &result);
                           out.emit("call", {{"result", valueToJson(result)}});
                       }});
    steps.add("set", {[](const json& s) {
                          // Only its presence is checked. The raw JSON goes on to setStatic or
                          // setField when the step runs.
                          if (!s.contains("value")) throw DataError("missing \"value\"");
                          if (s.contains("static")) {
                              // `static` wins over `object` and `component` when both are given;
                              // `run` tests in the same order, so the keys left unchecked here are
                              // not read there.
                              needText(s, "static");
                              return;
                          }
                          if (!s.contains("object") && !s.contains("component"))
                              throw DataError("missing \"object\", \"component\" or \"static\"");
                          if (s.contains("object")) needText(s, "object");
                          needText(s, "component");
                          needText(s, "field");
                      },
                      [](const json& s, ScenarioOutput&) {
                          Engine& e = Engine::current();
                          if (s.contains("static")) {
                              setStatic(e, s["static"].get<std::string>(), s["value"]);
                              return;
                          }
                          Component* c = stepComponent(e, s);
                          setField(e, *c, s["field"].get<std::string>(), s["value"]);
                      }});
    steps.add("dump",
              {[](const json& s) {
                   // Counts the targets by adding up bools. `component` counts only without
                   // `object`, because together they name one target: object and component give 1,
                   // object and tag give 2 and are refused, a step with no target gives 0 and is
                   // refused as well.
                   int kinds = s.contains("object") + s.contains("static") + s.contains("settings") +
                               s.contains("scene") + s.contains("tag") +
                               (s.contains("component") && !s.contains("object"));
                   if (kinds != 1)
                       throw DataError(
                           "expected one of \"object\", \"component\", \"static\", \"settings\", \"scene\", "
                           "\"tag\"");
                   if (s.contains("tag")) needText(s, "tag");
                   if (s.contains("object")) needText(s, "object");
                   if (s.contains("component")) needText(s, "component");
                   if (s.contains("static")) needText(s, "static");
                   if (s.contains("settings")) {
                       if (!s["settings"].is_array())
                           throw DataError("\"settings\": expected a list of keys");
                       for (auto& k : s["settings"])
                           if (!k.is_string()) throw DataError("\"settings\": expected a list of keys");
                   }
               },
               [](const json& s, ScenarioOutput& out) {
                   Engine& e = Engine::current();
                   if (s.contains("static")) {
                       std::string name = s["static"].get<std::string>();
                       out.emit("dump", {{"static", name}, {"state", dumpStatic(e, name)}});
                   } else if (s.contains("settings")) {
                       json state = json::object();
                       // A key listed twice gives a single entry in `state`, while the list itself
                       // is echoed as written.
                       for (auto& k : s["settings"])
                           state[k.get<std::string>()] = Settings::store().dump(k.get<std::string>());
                       out.emit("dump", {{"settings", s["settings"]}, {"state", state}});
                   } else if (s.contains("tag")) {
                       // Every active object with the tag, in the order the tag search gives them.
                       json objects = json::array();
                       for (SceneObject* o : e.findAllWithTag(s["tag"].get<std::string>()))
                           objects.push_back(dumpObject(*o));
                       out.emit("dump", {{"tag", s["tag"]}, {"state", objects}});
                   } else if (s.contains("scene")) {
                       json objects = json::array();
                       // With no active scene the event still goes out, with an empty name and an
                       // empty list.
                       Scene* sc = e.activeScene();
                       if (sc)
                           for (SceneObject* r : sc->roots()) objects.push_back(dumpObject(*r));
                       out.emit("dump", {{"scene", sc ? sc->name() : ""}, {"state", objects}});
                   } else {
                       SceneObject* o = nullptr;
                       // Called for the object it hands out. The state is that of the whole object
                       // even when a component is named; the component must then exist, and its
                       // name is repeated in the event.
                       stepComponent(e, s, &o);
                       json ev = {{"object", o->path()}, {"state", dumpObject(*o)}};
                       if (s.contains("component")) ev["component"] = s["component"];
                       out.emit("dump", ev);
                   }
               }});
    // Does nothing itself: StepDriver knows the step by its name and raises the flag that ends the
    // loop in runScenario.
    steps.add("quit", {[](const json&) {}, [](const json&, ScenarioOutput&) {}});
    // Headless runs draw nothing; the desktop runtime answers this step with a picture.
    steps.add("screenshot", {[](const json& s) { needText(s, "file"); },
                             [](const json&, ScenarioOutput&) {
                                 Log::warning("screenshot: no window in a headless run");
                             }});
}

// Stops at the first fault and returns nothing, with the file, the JSON path and the reason in
// `error` when that is not null. Keys missing from the file keep the defaults of Scenario. No
// engine is needed.
std::optional<Scenario> readScenario(const std::filesystem::path& file, const ScenarioSteps& steps,
                                     std::string* error) {
    auto refuse = [&](const std::string& path, const std::string& reason) -> std::optional<Scenario> {
        if (error) *error = file.string() + ": " + path + ": " + reason;
        return std::nullopt;
    };
    json j;
    try {
        j = readJsonFile(file);
    } catch (const LoadFailure& f) {
        return refuse(f.path, f.reason);
    }
    if (!j.is_object()) return refuse("/", "expected an object");
    static const std::set<std::string> known = {"scene", "seed",     "dt",   "frameTimes",
                                                "until", "settings", "steps"};
    Scenario sc;
    sc.file = file;
    // Kept whole because runScenario looks up the values of the registered sections in it by name.
    sc.raw = j;
    for (auto& [k, v] : j.items()) {
        if (known.count(k)) continue;
        // A key that is neither built in nor a registered section is refused, so a misspelt key
        // cannot be silently ignored.
        const ScenarioSectionDef* sec = steps.findSection(k);
        if (!sec) return refuse("/" + k, "unknown key \"" + k + "\"");
        try {
            if (sec->validate) sec->validate(v);
        } catch (const DataError& e) {
            return refuse("/" + k, e.what());
        }
    }
    if (j.contains("scene")) {
        // Only the kind is checked. Whether the scene exists depends on the build list, which is
        // loaded in runScenario, so -1 still passes here.
        if (!j["scene"].is_string() && !j["scene"].is_number_integer())
            return refuse("/scene", "expected a scene name, a scene file's path or a build index");
        sc.scene = j["scene"];
    }
    if (j.contains("seed")) {
        // True only for integers without a sign: -1 and 5.0 are both refused.
        if (!j["seed"].is_number_unsigned()) return refuse("/seed", "expected a non-negative integer");
        sc.seed = j["seed"].get<std::uint64_t>();
    }
    if (j.contains("dt")) {
        if (!j["dt"].is_number() || j["dt"].get<double>() < kMinScenarioDt || j["dt"].get<double>() > 1)
            return refuse("/dt", fmt::format("expected a frame time from {} to 1 seconds", kMinScenarioDt));
        sc.dt = j["dt"].get<double>();
    }
    if (j.contains("frameTimes")) {
        if (!j["frameTimes"].is_array()) return refuse("/frameTimes", "expected a list of frame times");
        const json& list = j["frameTimes"];
        sc.frameTimes.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const json& t = list[i];
            // Unlike `dt`, a recorded frame may take 0 seconds; `dt` may not, since it is a
            // divisor below.
            if (!t.is_number() || t.get<double>() < 0 || t.get<double>() > 1)
                return refuse("/frameTimes/" + std::to_string(i), "expected a frame time in [0, 1] seconds");
            sc.frameTimes.push_back(t.get<float>());
        }
    }
    if (j.contains("until")) {
        if (!j["until"].is_number() || j["until"].get<double>() < 0 ||
            j["until"].get<double>() > kMaxScenarioUntil)
            return refuse("/until", fmt::format("expected seconds from 0 to {}", kMaxScenarioUntil));
        sc.until = j["until"].get<double>();
    }
    // Done after both values are read, so a default for one is also measured against the value
    // given for the other. The path names `until` if the file has it, otherwise `dt`.
    if (sc.until / sc.dt > kMaxScenarioFrames)
        return refuse(j.contains("until") ? "/until" : "/dt",
                      fmt::format("more than {} frames (\"until\" / \"dt\")", kMaxScenarioFrames));
    if (j.contains("settings")) {
        if (!j["settings"].is_object()) return refuse("/settings", "expected an object of stored values");
        for (auto& [k, v] : j["settings"].items()) {
            if (!v.is_number() && !v.is_string())
                return refuse("/settings/" + k, "expected an integer, a float or a text");
            try {
                // The results are dropped; the checks ensure that the plain conversions in
                // runScenario stay in range.
                if (v.is_number_integer())
                    int32FromJson(v);
                else if (v.is_number())
                    floatFromJson(v);
            } catch (const DataError& e) {
                return refuse("/settings/" + k, e.what());
            }
        }
        sc.settings = j["settings"];
    }
    if (j.contains("steps")) {
        if (!j["steps"].is_array()) return refuse("/steps", "expected a list of steps");
        const json& list = j["steps"];
        for (size_t i = 0; i < list.size(); ++i) {
            std::string at = "/steps/" + std::to_string(i);
            const json& s = list[i];
            if (!s.is_object()) return refuse(at, "expected a step object");
            if (!s.contains("do") || !s["do"].is_string()) return refuse(at + "/do", "expected a step name");
            ScenarioStep st;
            st.action = s["do"].get<std::string>();
            st.args = s;
            st.index = i;
            if (s.contains("frame")) {
                if (!s["frame"].is_number_integer() || s["frame"].get<long>() < 1)
                    return refuse(at + "/frame", "expected a frame number from 1");
                // A step has one way of being timed: a `frame` of 0 or more makes StepDriver
                // ignore `at`.
                if (s.contains("at")) return refuse(at, "give \"at\" or \"frame\", not both");
                st.frame = s["frame"].get<long>();
                // Frame N starts at (N - 1) dt; the run stops at `until`.
                if (s["frame"].get<double>() - 1 > sc.until / sc.dt + 1e-6)
                    return refuse(at + "/frame", "after the end of the run (\"until\")");
            } else if (s.contains("at")) {
                if (!s["at"].is_number() || s["at"].get<double>() < 0)
                    return refuse(at + "/at", "expected non-negative seconds");
                st.at = s["at"].get<double>();
                // The small margin lets a step at exactly `until` through in spite of rounding.
                if (st.at > sc.until + 1e-6)
                    return refuse(at + "/at", "after the end of the run (\"until\")");
            } else {
                return refuse(at, "missing \"at\" or \"frame\"");
            }
            const ScenarioStepDef* def = steps.find(st.action);
            // StepDriver uses the definition without testing for null and relies on this refusal.
            if (!def) return refuse(at + "/do", "unknown step \"" + st.action + "\"");
            try {
                if (def->validate) def->validate(s);
            } catch (const DataError& e) {
                // A fault inside the arguments is reported with the path of the step; the message
                // itself names the key.
                return refuse(at, e.what());
            } catch (const json::exception& e) {
                return refuse(at, e.what());
            }
            sc.steps.push_back(std::move(st));
        }
    }
    return sc;
}

namespace {

/// Floats printed with 6 significant digits, so streams stay readable and stable.
json tidy(const json& j) {
    // Works through arrays and objects recursively and changes only floats; integers, texts, bools
    // and null pass through as they are.
    if (j.is_number_float()) {
        double d = j.get<double>();
        // JSON has no such numbers; null would read as "none", so they are named.
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        // Goes through text to round: 0.30000000000000004 becomes 0.3 and 1.23456789 becomes
        // 1.23457.
        double r = std::stod(fmt::format("{:.6g}", d));
        if (r == 0) r = 0;  // no "-0.0"
        return r;
    }
    if (j.is_array()) {
        json a = json::array();
        for (auto& e : j) a.push_back(tidy(e));
        return a;
    }
    if (j.is_object()) {
        json o = json::object();
        for (auto& [k, v] : j.items()) o[k] = tidy(v);
        return o;
    }
    return j;
}

// Puts the frame and both clocks in front of each event. The stream is held by reference and must
// outlive this object.
class StreamOutput : public ScenarioOutput {
public:
    StreamOutput(std::ostream& out) : out_(out) {}
    void emit(const std::string& event, json fields) override {
        // Keeps the order of insertion, so each line begins with frame, time, gameTime and event.
        nlohmann::ordered_json line;
        // With no current engine the frame and times are written as zero.
        Engine* e = Engine::currentOrNull();
        line["frame"] = e ? e->clock().frameCount : 0;
        line["time"] = tidy(e ? e->clock().unscaledTime : 0.0);
        line["gameTime"] = tidy(e ? e->clock().time : 0.0);
        line["event"] = event;
        // A field with the name of one set above replaces it in place; the `end` event does so
        // with `time`.
        for (auto& [k, v] : fields.items()) line[k] = tidy(v);
        // Bytes that are not valid UTF-8, possible in log texts, are replaced; the default would
        // throw.
        out_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
        // Flushed line by line, so what was written survives if the process dies later in the run.
        out_.flush();
    }

private:
    std::ostream& out_;
};

/// Runs the due steps at the very start of each frame's input phase.
class StepDriver : public EngineService {
public:
    StepDriver(Engine& e) : e_(e) {}
    // Must be followed by sortSteps before the first frame, because `input` reads both the
    // scenario and the sorted order. The pointers are borrowed for the whole run.
    void configure(const Scenario* sc, const ScenarioSteps* steps, ScenarioOutput* out) {
        sc_ = sc;
        steps_ = steps;
        out_ = out;
    }
    int order() const override { return -1000; }
    void input() override {
        const Clock& k = e_.clock();
        // Runs every step that is due, so several can share a frame, and stops at the first that
        // is not. That is right only because the steps are sorted by the frame they fall in.
        while (next_ < sc_->steps.size()) {
            const ScenarioStep& s = sc_->steps[order_[next_]];
            // The margin absorbs rounding in the summed clock: ten frames of 0.1 add up to
            // 0.9999999999999999, and a step at 1 would otherwise come a frame late.
            bool due = s.frame >= 0 ? k.frameCount >= s.frame : k.unscaledTime >= s.at - 1e-6;
            if (!due) break;
            // Moved on before the step runs, so a step that throws is not tried again in the next
            // frame.
            ++next_;
            // The loop goes on, so later steps due in the same frame still run, and the frame is
            // finished before the run ends.
            if (s.action == "quit") quit = true;
            const ScenarioStepDef* def = steps_->find(s.action);
            try {
                def->run(s.args, *out_);
            } catch (const std::exception& ex) {
                // A failed step is logged with its position in the file, and the run carries on;
                // the result of runScenario does not change.
                Log::error("scenario step " + std::to_string(s.index) + " (" + s.action + "): " + ex.what());
            }
        }
    }
    // Sorts indices and leaves the const scenario as it is. Steps timed by `at` and by `frame` are
    // brought to one key, the frame number, so they can be mixed.
    void sortSteps() {
        order_.resize(sc_->steps.size());
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        // The frame in which an `at` step falls, walking recorded frame times where there are some.
        std::vector<double> ends;  // unscaled time at each recorded frame's end
        double t = 0;
        // Each entry is the running sum; afterwards `t` is the length of the whole recording.
        for (float ft : sc_->frameTimes) ends.push_back(t += ft);
        double dt = sc_->dt;
        auto frameAt = [&](double at) {
            // Finds the first recorded frame that ends at or after the step's time. With frame
            // times 0.1 and 0.2 the ends are 0.1 and 0.3, so a step at 0.25 falls in frame 2.
            auto it = std::lower_bound(ends.begin(), ends.end(), at - 1e-6);
            if (it != ends.end()) return static_cast<double>(it - ends.begin() + 1);
            // Past the recording, frames last `dt`. With the same times and a `dt` of 0.1, a step
            // at 0.5 is 0.2 beyond the end and falls in frame 2 + 2 = 4. At least one frame is
            // added, so a step at 0 without a recording gets frame 1, not 0.
            return static_cast<double>(ends.size()) + std::max(1.0, std::ceil((at - t) / dt - 1e-6));
        };
        auto key = [&](const ScenarioStep& s) {
            return s.frame >= 0 ? static_cast<double>(s.frame) : frameAt(s.at);
        };
        // Stable, so steps of the same frame run in the order of the file.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](size_t a, size_t b) { return key(sc_->steps[a]) < key(sc_->steps[b]); });
    }
    bool quit = false;

private:
    Engine& e_;
    const Scenario* sc_ = nullptr;
    const ScenarioSteps* steps_ = nullptr;
    ScenarioOutput* out_ = nullptr;
    std::vector<size_t> order_;
    // A position in `order_`, not an index into the scenario's steps.
    size_t next_ = 0;
};

}  // namespace

// Returns 0 once the loop has ended, for whatever cause, and 2 when the first scene cannot be
// found. `stop` may be null; it is looked at between frames, so a frame under way is completed.
int runScenario(const Scenario& sc, const ScenarioSteps& steps, const std::filesystem::path& dataDir,
                const std::function<void(Engine&)>& setupEngine, std::ostream& os, std::string* error,
                const std::atomic<bool>* stop) {
    // Declared before the engine and so destroyed after it; the log sink holds a reference to it.
    StreamOutput out(os);
    Engine engine(EngineConfig{.seed = sc.seed, .assetsDir = {}, .dataDir = dataDir, .logToStderr = false});
    int sink = engine.logger().addSink([&out](const LogLine& l) {
        out.emit("log", {{"level", std::string(logLevelName(l.level))}, {"text", l.text}});
    });
    // Comes before project data and scenes are loaded, so that types added here are known by then.
    if (setupEngine) setupEngine(engine);
    loadProjectData(engine);

    SettingsStore& store = Settings::store();  // the engine made above is the current one
    // Stored before the first scene loads, so its components can already read them. The types were
    // checked by readScenario.
    for (auto& [k, v] : sc.settings.items()) {
        if (v.is_number_integer())
            store.setInt(k, v.get<std::int32_t>());
        else if (v.is_number())
            store.setFloat(k, v.get<float>());
        else
            store.setString(k, v.get<std::string>());
    }
    // A section missing from the file uses its `absent` value; if that is null, the setup is
    // skipped. A section present in the file is passed on even if its value is null.
    for (auto& [name, section] : steps.sections()) {
        const auto& sec = section;  // a plain name: older clang cannot capture a structured binding
        const json* value =
            sc.raw.contains(name) ? &sc.raw[name] : (sec.absent.is_null() ? nullptr : &sec.absent);
        if (value && sec.setup)
            engine.guarded(static_cast<SceneObject*>(nullptr), [&] { sec.setup(*value, out); });
    }

    auto& driver = engine.service<StepDriver>();
    driver.configure(&sc, &steps, &out);
    driver.sortSteps();

    auto& mgr = engine.service<SceneManager>();
    // The first scene must be there: a run of nothing would look like a run of a quiet scene.
    auto refuse = [&](const std::string& reason) {
        if (error) *error = sc.file.string() + ": /scene: " + reason;
        // Leaves as the normal end does, but without an `end` event, by which a reader can tell
        // that nothing ran.
        engine.logger().removeSink(sink);
        engine.shutdown();
        return 2;
    };
    std::filesystem::path sceneFile;
    int sceneIndex = -1;
    if (sc.scene.is_string()) {
        std::string name = sc.scene.get<std::string>();
        // A scene name in the build wins over a file of the same name. Otherwise the text is a
        // path, tried first as given and then, if relative and not found, beside the scenario
        // file.
        sceneIndex = mgr.indexOf(name);
        if (sceneIndex < 0) {
            // The overloads with an error code make a path that cannot be examined count as
            // missing instead of throwing.
            std::error_code ec;
            sceneFile = name;
            if (sceneFile.is_relative() && !std::filesystem::exists(sceneFile, ec))
                sceneFile = sc.file.parent_path() / sceneFile;
            if (!std::filesystem::is_regular_file(sceneFile, ec))
                return refuse("no build scene or scene file \"" + name + "\"");
        }
    } else if (sc.scene.is_number_integer()) {
        // The sign is tested first, so -1 is never read as a huge unsigned number.
        if (!sc.scene.is_number_unsigned() || sc.scene.get<std::uint64_t>() >= mgr.build().size())
            return refuse("no build index " + sc.scene.dump() + " (the build has " +
                          std::to_string(mgr.build().size()) + " scenes)");
        sceneIndex = sc.scene.get<int>();
    } else if (!mgr.build().empty()) {
        // Without `scene` the first build scene is taken. If the build is empty too, nothing is
        // loaded and the frames run without a scene.
        sceneIndex = 0;
    }
    // Added before the load below, so the first scene is announced like later ones.
    mgr.addAfterLoad([&out](Scene& s) { out.emit("scene", {{"name", s.name()}}); });
    if (sceneIndex >= 0)
        mgr.loadNow(sceneIndex);
    else if (!sceneFile.empty())
        mgr.loadFileNow(sceneFile);

    // The margin keeps a rounded sum from adding a frame: ten times 0.1 is slightly under 1, and
    // `until` 1 would otherwise run an eleventh. An `until` of 0 runs no frame. Frames count from
    // 1, so the time asked for is that of the frame about to run.
    while (!driver.quit && !mgr.quitRequested() && !(stop && *stop) &&
           engine.clock().unscaledTime < sc.until - 1e-9)
        engine.runFrame(sc.frameTime(engine.clock().frameCount + 1));
    // Written while the engine is still up, since the frame and times come from its clock. The
    // sink goes before the shutdown, so nothing logged there follows this line.
    out.emit("end", {{"frames", engine.clock().frameCount}, {"time", engine.clock().unscaledTime}});
    engine.logger().removeSink(sink);
    engine.shutdown();
    return 0;
}

}  // namespace rd
