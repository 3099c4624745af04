// The state-machine animator: parameters, transitions, state hooks and the sampling of the
// current state (cross-faded from the previous one while a transition runs).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>

#include "engine/animation/animation_system.h"
#include "engine/animation/clip.h"
#include "engine/animation/controller.h"
#include "engine/animation/pose.h"
#include "engine/log.h"

namespace rd {

void StateMachineHook::describe(Describe<StateMachineHook>&) {}
// Empty defaults let a hook class override just the call it needs.
void StateMachineHook::onStateEnter(Animator&, const AnimatorStateInfo&, int) {}
void StateMachineHook::onStateExit(Animator&, const AnimatorStateInfo&, int) {}

// A frame reads the first cache line alone: what it needs sits there, the parameters of a small
// controller included (a larger one's are in a block of their own).
struct alignas(64) Animator::Runtime {
    static constexpr size_t kInlineParams = 6;  // floats: three parameters with their triggers

    // Compared with the public controller field to notice a swap, and shared so that the old
    // controller lives until then.
    std::shared_ptr<AnimatorController> ctrl;  // the controller the rest was made for
    int current = -1;                          // -1: the default state is entered on the next frame
    float time = 0;
    int previous = -1;  // the source of the running transition, or -1
    bool hooksBound = false;
    bool paramsSpilled = false;    // in spilledParams, not inlineParams
    std::uint8_t inlineCount = 0;  // parameters in inlineParams
    std::unique_ptr<detail::PoseRig> rig;
    // The parameters' values, then their triggers (0 or 1), in one block.
    float inlineParams[kInlineParams] = {};
    std::vector<float> spilledParams;
    // The source state's own clock, which goes on running while it fades out.
    float previousTime = 0;
    // Counted in plain frame time, so the animator's and the states' speeds do not change how long
    // a fade takes.
    float fadeElapsed = 0;
    float fadeDuration = 0;
    // Handles, because a hook component can be destroyed while its state lives on.
    std::vector<std::vector<Ref<StateMachineHook>>> hooks;  // per state
    // Parameter names already reported; the list outlives a change of controller.
    std::vector<std::string> warned;

    float* params() { return paramsSpilled ? spilledParams.data() : inlineParams; }
    // The triggers start right after the values: with two parameters inline, values are at 0 and
    // 1, triggers at 2 and 3; with five spilled, the block holds ten floats and the triggers start
    // at 5.
    float* triggers() {
        return paramsSpilled ? spilledParams.data() + spilledParams.size() / 2 : inlineParams + inlineCount;
    }
    float& value(int i) { return params()[i]; }
    float& trigger(int i) { return triggers()[i]; }

    // Puts parameters, triggers and clocks back to the start but keeps hooks and rig, which stay
    // valid for the same controller. Pointers from params() or triggers() must not be held across
    // this call, since the storage can change.
    void resetPlayback() {
        const size_t n = ctrl ? ctrl->parameters.size() : 0;
        // Three parameters need 6 floats and stay inline; a fourth makes it 8 and moves all of
        // them to the vector.
        paramsSpilled = 2 * n > kInlineParams;
        inlineCount = paramsSpilled ? 0 : static_cast<std::uint8_t>(n);
        if (paramsSpilled)
            spilledParams.assign(2 * n, 0.0f);
        else
            std::fill(std::begin(inlineParams), std::end(inlineParams), 0.0f);
        float* p = params();
        for (size_t i = 0; i < n; ++i) p[i] = ctrl->parameters[i].defaultValue;
        current = -1;
        time = 0;
        previous = -1;
        previousTime = 0;
        fadeElapsed = fadeDuration = 0;
    }
};

void Animator::describe(Describe<Animator>& d) {
    d.field("controller", &Animator::controller);
    d.field("speed", &Animator::speed);
    d.field("cullingMode", &Animator::cullingMode);
    d.field("alwaysPosed", &Animator::alwaysPosed);
}

Animator::Animator() : rt_(std::make_unique<Runtime>()) {
    if (Engine* e = Engine::currentOrNull()) e->service<AnimationSystem>();
}

// Defined here because destroying the unique_ptr needs the complete Runtime, which only this file
// has.
Animator::~Animator() = default;

// Brings the runtime in line with the public controller field, which may be assigned at any time.
// Methods that read or write parameters call it first, so a value set right after a swap lands in
// the new controller's storage. The rig and hooks are made again by the next update.
Animator::Runtime& Animator::runtime() {
    if (rt_->ctrl != controller.ptr) {
        rt_->ctrl = controller.ptr;
        rt_->resetPlayback();
        rt_->hooksBound = false;
        rt_->rig.reset();
    }
    return *rt_;
}

void Animator::onEnable() {
    object().engine().service<AnimationSystem>().add(*this);
    // Parameters return to their defaults on every enable, so values set while the animator was
    // disabled do not survive it.
    runtime().resetPlayback();
    if (rt_->rig) rt_->rig->poseAllNext();
}

void Animator::onDisable() {
    if (auto* s = object().engine().findService<AnimationSystem>()) s->remove(*this);
}

// Looks the name up in the controller that the runtime holds, so callers run runtime() first.
// Returns -1 for an unknown name or when there is no controller.
int Animator::parameterIndex(std::string_view name, bool logMissing) const {
    int i = rt_->ctrl ? rt_->ctrl->parameterIndex(name) : -1;
    // Each missing name is reported once per animator; code that sets it every frame would
    // otherwise flood the log.
    if (i < 0 && logMissing && std::find(rt_->warned.begin(), rt_->warned.end(), name) == rt_->warned.end()) {
        rt_->warned.emplace_back(name);
        Log::warning(object().path() + ": animator parameter \"" + std::string(name) + "\" does not exist" +
                     (controller.path.empty() ? "" : " in " + controller.path));
    }
    return i;
}

void Animator::setFloat(std::string_view name, float value) {
    runtime();
    int i = parameterIndex(name, true);
    if (i >= 0) rt_->value(i) = value;
}

float Animator::getFloat(std::string_view name) const {
    // Even a read has to notice a swapped controller, hence the cast. Reads of unknown names give
    // 0 without a warning.
    int i = const_cast<Animator*>(this)->runtime().ctrl ? parameterIndex(name, false) : -1;
    return i >= 0 ? rt_->value(i) : 0.0f;
}

void Animator::setTrigger(std::string_view name) {
    runtime();
    int i = parameterIndex(name, true);
    // Stays set until a transition uses it, resetTrigger clears it or playback is reset, so it can
    // be set well before the state that waits for it.
    if (i >= 0) rt_->trigger(i) = 1;
}

void Animator::resetTrigger(std::string_view name) {
    runtime();
    int i = parameterIndex(name, true);
    if (i >= 0) rt_->trigger(i) = 0;
}

bool Animator::isTriggerSet(std::string_view name) const {
    const_cast<Animator*>(this)->runtime();
    int i = parameterIndex(name, false);
    return i >= 0 && rt_->trigger(i) != 0;
}

namespace {

// States without a clip, or with an empty one, count as one second long. That avoids a division by
// zero and makes their exit times plain seconds.
float stateLength(const AnimatorController::State& s) {
    return s.clip && s.clip->length > 0 ? s.clip->length : 1.0f;
}

bool loops(const AnimatorController::State& s) {
    return s.clip && (s.clip->wrapMode == WrapMode::Loop || s.clip->wrapMode == WrapMode::PingPong);
}

AnimatorStateInfo infoOf(const AnimatorController::State& s, float time, float animatorSpeed) {
    AnimatorStateInfo i;
    i.name = s.name;
    i.length = s.clip ? s.clip->length : 0.0f;
    // Not wrapped: 2.5 s into a looping 1 s clip gives 2.5, so the whole part counts the finished
    // rounds.
    i.normalizedTime = time / stateLength(s);
    i.speed = s.speed * animatorSpeed;
    i.loop = loops(s);
    return i;
}

}  // namespace

AnimatorStateInfo Animator::currentStateInfo(int) const {
    Runtime& r = const_cast<Animator*>(this)->runtime();
    if (!r.ctrl || r.ctrl->states.empty()) return {};
    // Before the first update no state has been entered, so the default one is reported at time 0.
    // The clamp keeps an index outside the list usable.
    int s = r.current >= 0 ? r.current
                           : std::clamp(r.ctrl->defaultState, 0, static_cast<int>(r.ctrl->states.size()) - 1);
    return infoOf(r.ctrl->states[s], r.current >= 0 ? r.time : 0.0f, speed);
}

bool Animator::isInTransition(int) const { return rt_->previous >= 0; }

// Only the rig goes; the next update builds a new one from the object, and playback carries on
// where it was.
void Animator::rebind() { rt_->rig.reset(); }

// Runs in a fixed order: bind hooks and rig, advance the clocks and end a finished fade, take at
// most one transition, then pose the bones. Any hook on the way may swap the controller or disable
// the animator, which ends the update before the pose.
void Animator::update(float dt) {
    Runtime& r = runtime();
    if (!r.ctrl || r.ctrl->states.empty()) return;
    // Held for the whole update: a hook may replace the controller.
    std::shared_ptr<AnimatorController> held = r.ctrl;
    const AnimatorController& c = *held;

    if (!r.hooksBound) {
        // Each listed hook type becomes one component on this object; one of that exact class
        // already there and not claimed by another state is used as it is.
        r.hooksBound = true;
        r.hooks.assign(c.states.size(), {});
        // Two states that list the same hook type get a component each: the first takes the one
        // already on the object, the second has a new one added.
        std::vector<Component*> claimed;
        for (size_t si = 0; si < c.states.size(); ++si) {
            for (const std::string& type : c.states[si].hooks) {
                const ClassInfo* ci = object().engine().types().find(type);
                if (!ci || !ci->isA(classInfoOf<StateMachineHook>())) {
                    Log::error(object().path() + ": animator state \"" + c.states[si].name +
                               "\" names hook \"" + type + "\", which is " +
                               (ci ? "not a StateMachineHook" : "not a registered component type"));
                    // Only this entry is dropped; the state's other hooks are still bound.
                    continue;
                }
                Component* found = nullptr;
                for (StateMachineHook* h : object().getComponents<StateMachineHook>())
                    if (&h->classInfo() == ci &&
                        std::find(claimed.begin(), claimed.end(), h) == claimed.end()) {
                        found = h;
                        break;
                    }
                if (!found) {
                    try {
                        found = &object().addComponent(*ci);
                    } catch (const std::exception& e) {
                        Log::error(object().path() + ": hook \"" + type + "\" of animator state \"" +
                                   c.states[si].name + "\": " + e.what());
                        continue;
                    }
                }
                claimed.push_back(found);
                r.hooks[si].push_back(Ref<StateMachineHook>(static_cast<StateMachineHook*>(found)));
            }
        }
    }
    // The setting is handed to a rig when it is built, so changing it means a new rig.
    if (r.rig && r.rig->alwaysPosedDiffers(alwaysPosed)) r.rig.reset();
    if (!r.rig) {
        r.rig = std::make_unique<detail::PoseRig>(object());
        r.rig->setAlwaysPosed(alwaysPosed);
        // The state's index doubles as the slot number in the rig, which is how the sampling below
        // picks a clip. States without a clip get no slot and must never be sampled.
        for (size_t si = 0; si < c.states.size(); ++si)
            if (c.states[si].clip) r.rig->bind(static_cast<int>(si), *c.states[si].clip);
    }

    // Runs one state's enter or exit hooks. False means a hook replaced the controller or disabled
    // the animator; the caller must return at once, because state indices and clocks may no longer
    // belong to c.
    auto callHooks = [&](int state, bool enter) {
        AnimatorStateInfo info = infoOf(c.states[state], state == r.current ? r.time : r.previousTime, speed);
        for (auto& h : r.hooks[state]) {
            StateMachineHook* hook = h.get();
            if (!hook || !hook->enabled()) continue;
            object().engine().guarded(hook, [&] {
                if (enter)
                    hook->onStateEnter(*this, info, 0);
                else
                    hook->onStateExit(*this, info, 0);
            });
            if (r.ctrl != held || !isActiveAndEnabled()) return false;  // the hook changed us
        }
        return true;
    };

    // The first frame enters the default state at time 0 and does not add dt, so a clip begins
    // with its first pose. A transition may still leave that state in the same frame.
    if (r.current < 0) {
        r.current = std::clamp(c.defaultState, 0, static_cast<int>(c.states.size()) - 1);
        r.time = 0;
        if (!callHooks(r.current, true)) return;
    } else {
        r.time += dt * speed * c.states[r.current].speed;
        if (r.previous >= 0) {
            r.previousTime += dt * speed * c.states[r.previous].speed;
            r.fadeElapsed += dt;
            if (r.fadeElapsed >= r.fadeDuration) {
                int left = r.previous;
                // Cleared before the exit hooks run, so isInTransition already answers false
                // inside them.
                r.previous = -1;
                if (!callHooks(left, false)) return;
            }
        }
    }

    // A running transition cannot be interrupted. Triggers set in the meantime wait until it has
    // ended, and the frame that ends it may already start the next.
    if (r.previous < 0) {
        // Counts in state lengths without wrapping: an exit time of 0.9 on a 2 s clip is met at
        // 1.8 s and stays met in all later rounds.
        float nt = r.time / stateLength(c.states[r.current]);
        // Used only until the enter hooks run, since a hook can cause a reset that moves the
        // storage.
        float* values = r.params();
        float* triggers = r.triggers();
        // The list order is the priority: the first transition that passes wins and ends the
        // search.
        for (const auto& t : c.transitions) {
            if (t.from != AnimatorController::Transition::kAnyState && t.from != r.current) continue;
            // Without this check, an any-state transition whose condition stays true would restart
            // its own target again and again.
            if (t.from == AnimatorController::Transition::kAnyState && t.to == r.current &&
                !t.canTransitionToSelf)
                continue;
            if (t.hasExitTime && nt < t.exitTime) continue;
            // A transition without conditions passes on its exit time alone, or right away when it
            // has none.
            bool ok = true;
            for (const auto& cond : t.conditions) {
                float v = values[cond.parameter];
                switch (cond.kind) {
                    case AnimatorController::Condition::Kind::Greater:
                        ok = ok && v > cond.threshold;
                        break;
                    case AnimatorController::Condition::Kind::Less:
                        ok = ok && v < cond.threshold;
                        break;
                    case AnimatorController::Condition::Kind::Trigger:
                        ok = ok && triggers[cond.parameter] != 0;
                        break;
                }
            }
            if (!ok) continue;
            // Triggers are used up only once all conditions hold. A transition that needs a
            // trigger and a speed above 1 leaves the trigger set while the speed is 0.5, for a
            // later transition or frame.
            for (const auto& cond : t.conditions)
                if (cond.kind == AnimatorController::Condition::Kind::Trigger) triggers[cond.parameter] = 0;
            int from = r.current;
            // The switch is complete before the enter hooks run, so a hook that asks for the
            // current state sees the new one at time 0.
            r.previous = from;
            r.previousTime = r.time;
            r.current = t.to;
            r.time = 0;
            r.fadeElapsed = 0;
            r.fadeDuration = t.duration;
            if (!callHooks(r.current, true)) return;
            // An instant change still calls enter before exit, the same order as a fade; with no
            // source left, the new state gets the full weight below.
            if (t.duration <= 0) {
                r.previous = -1;
                if (!callHooks(from, false)) return;
            }
            break;
        }
    }

    detail::PoseRig& rig = *r.rig;
    // Clips that do not loop are clamped, so a finished one holds its last pose: 1.5 s in a 1 s
    // clip gives 1, while a looping one gives 0.5.
    auto timeIn = [&](int s, float t) {
        const auto& st = c.states[s];
        return st.clip ? detail::wrapTime(t, st.clip->length,
                                          loops(st) ? st.clip->wrapMode : WrapMode::ClampForever)
                       : 0.0f;
    };
    // 0.1 s into a 0.3 s fade gives 1/3, so the source weighs 2/3. On the frame that starts a fade
    // this is 0, and the pose is still the source's.
    float f =
        r.previous >= 0 && r.fadeDuration > 0 ? std::clamp(r.fadeElapsed / r.fadeDuration, 0.0f, 1.0f) : 1.0f;
    bool prev = r.previous >= 0 && c.states[r.previous].clip && f < 1;
    bool cur = c.states[r.current].clip != nullptr;
    // On the stack: its lines are in cache, a heap block's are not.
    detail::PoseRig::Use usesAt[2];
    size_t n = 0;
    if (prev) usesAt[n++] = {r.previous, 0, timeIn(r.previous, r.previousTime), 1 - f};
    if (cur) usesAt[n++] = {r.current, 0, timeIn(r.current, r.time), f};
    // Neither state has a clip, so the bones stay as they are.
    if (n == 0) return;
    const std::span<const detail::PoseRig::Use> uses(usesAt, n);
    rig.begin(cullingMode == AnimationCullingMode::CullUpdateTransforms);
    // A clamped clip past its end asks for the same time and weight every frame, which lets the
    // rig skip sampling.
    if (rig.idle() || rig.holds(uses)) return;
    if (uses.size() == 2) {
        for (const auto& u : uses) rig.addWeight(u.slot, u.weight);
        for (const auto& u : uses) rig.sample(u.slot, u.time, u.weight);
        for (const auto& u : uses) rig.endLayer(u.slot);
    } else {
        // One state alone blends the same in one pass.
        rig.sampleAlone(uses[0].slot, uses[0].time, uses[0].weight);
    }
    rig.write();
    // Recorded after the write, so that the next frame's holds has this pose to compare with.
    rig.remember();
}

}  // namespace rd
