#pragma once
// Animation as the game sees it: the clip player (`Animation`), the state-machine animator
// (`Animator`) and the hooks that state machines call (`StateMachineHook`).
//
// Both components animate the bones below their own object: a clip's curves name bones by their
// path from that object ("Hips/Spine"; "" is the object itself). Every frame, in the animation
// phase, the engine advances the active and enabled players and animators by the scaled frame
// time (animators first, then clip players, each in creation order) and writes the sampled
// bone transforms. Bones no playing clip touches are left as they are. Main thread only.
//
// The data formats of clips, rigs and controllers are described in docs/animation-format.md.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/registration.h"
#include "engine/scene.h"

namespace rd {

class AssetCache;
class TypeRegistry;
namespace detail {
struct PoseRig;
}

/// What a state does when its time passes the clip's end.
enum class WrapMode {
    Once,          // stops at the end (isPlaying turns false)
    Loop,          // starts over
    PingPong,      // runs back and forth
    ClampForever,  // holds the last frame and keeps playing
};
RD_ENUM_NAMES(WrapMode, {WrapMode::Once, "Once"}, {WrapMode::Loop, "Loop"}, {WrapMode::PingPong, "PingPong"},
              {WrapMode::ClampForever, "ClampForever"})

/// Whether a player or animator poses its character's limbs while nobody sees it. Culled, it
/// keeps its time, fades, state machine and hooks as ever, but leaves unposed the bones whose
/// subtrees hold nothing but mesh renderers, while none of the renderers below its object was
/// drawn in the last frame (always, in a run without a view: headless). A bone with anything else
/// below it (a collider, a sound, a script, a light) or above an object named in `alwaysPosed` (a
/// muzzle that bullets leave from) is posed all the same, so play does not depend on the view. A
/// character coming into view is posed in the next frame, so it shows one old pose at most.
enum class AnimationCullingMode { AlwaysAnimate, CullUpdateTransforms };
RD_ENUM_NAMES(AnimationCullingMode, {AnimationCullingMode::AlwaysAnimate, "AlwaysAnimate"},
              {AnimationCullingMode::CullUpdateTransforms, "CullUpdateTransforms"})

/// Which other states play and crossFade stop: those of the same layer, or all of them.
enum class PlayMode { StopSameLayer, StopAll };

enum class KeyInterpolation { Linear, Step };

/// The keys of one channel: times in seconds (non-decreasing) and a value per time.
template <class V>
struct KeyTrack {
    KeyInterpolation interpolation = KeyInterpolation::Linear;
    std::vector<float> times;
    std::vector<V> values;
    bool empty() const { return times.empty(); }
    void add(float t, const V& v) {
        times.push_back(t);
        values.push_back(v);
    }
};

/// The channels of one bone. An empty track leaves that channel of the bone alone.
struct BoneCurve {
    std::string bone;  // path below the animated object; "" is the object itself
    KeyTrack<glm::vec3> position;
    KeyTrack<glm::quat> rotation;  // unit quaternions
    KeyTrack<glm::vec3> scale;
};

/// A clip asset: per-bone curves of position, rotation and scale. Shared by the players that
/// use it; do not change one that a player already uses.
class AnimationClip {
public:
    std::string name;
    /// Seconds; wrap modes act at this time.
    float length = 0;
    /// The wrap mode a new state of this clip starts with.
    WrapMode wrapMode = WrapMode::Once;
    std::vector<BoneCurve> curves;

    /// The latest key time of any channel.
    float lastKeyTime() const;
};

/// A state machine asset: parameters, states with their clips, transitions and the default
/// state. One layer; its index, 0, is what hooks are told.
class AnimatorController {
public:
    struct Parameter {
        enum class Kind { Float, Trigger };
        std::string name;
        Kind kind = Kind::Float;
        float defaultValue = 0;
    };
    struct Condition {
        enum class Kind { Greater, Less, Trigger };
        Kind kind = Kind::Trigger;
        int parameter = -1;
        float threshold = 0;
    };
    struct State {
        std::string name;
        std::shared_ptr<AnimationClip> clip;  // none: an empty state, counted as 1 s long
        std::string clipPath;
        float speed = 1;
        std::vector<std::string> hooks;  // StateMachineHook type names
    };
    struct Transition {
        static constexpr int kAnyState = -1;
        int from = kAnyState;
        int to = 0;
        std::vector<Condition> conditions;  // all must hold
        bool hasExitTime = false;
        float exitTime = 1;                // normalised time of the source state
        float duration = 0;                // seconds of cross-fade
        bool canTransitionToSelf = false;  // for transitions from any state
    };

    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Transition> transitions;  // checked in this order, any-state ones first
    int defaultState = 0;

    int parameterIndex(std::string_view name) const;
    int stateIndex(std::string_view name) const;
};

/// One clip of a player with its playback settings. Owned by its Animation; a reference stays
/// valid as long as the player keeps the clip.
class alignas(64) AnimationState {
    // What a frame reads and writes of a state comes first, in one cache line; the public
    // settings below are in it too.
public:
    /// Seconds since the state started, scaled by speed; not wrapped (see normalizedTime).
    float time = 0;
    /// Playback rate; negative plays backwards.
    float speed = 1;
    /// Blend weight within the layer; weights of a layer summing above 1 are normalised.
    float weight = 0;
    /// Higher layers override lower ones on the bones they touch.
    int layer = 0;
    WrapMode wrapMode = WrapMode::Once;
    /// Playing; cleared by stop and at the end of a Once clip.
    bool enabled = false;

private:
    friend class Animation;
    bool fading_ = false;
    bool stopWhenFaded_ = false;
    bool bindingDirty_ = true;
    float fadeTarget_ = 0;
    float fadeRate_ = 0;  // weight per second, positive
    int slot_ = -1;       // index in the player's pose rig
    std::shared_ptr<AnimationClip> clip_;

public:
    /// The state's name: the clip's name unless the clip was added under another.
    const std::string& name() const { return name_; }
    const AnimationClip& clip() const { return *clip_; }
    const std::shared_ptr<AnimationClip>& clipPtr() const { return clip_; }
    /// The clip's length in seconds (unscaled by speed).
    float length() const;
    /// time / length: 1 at the end of the first pass, growing further while it loops.
    float normalizedTime() const;
    void setNormalizedTime(float t);
    /// A weight fade (crossFade, blend) is in progress.
    bool isFading() const { return fading_; }

    /// Restricts the state to a bone (and with recursive, all its descendants); several calls
    /// add bones. Without any, the state animates every bone its clip names.
    void addMixingTransform(Transform& bone, bool recursive = true);
    void removeMixingTransform(Transform& bone);

private:
    struct Mix {
        Ref<SceneObject> bone;
        bool recursive;
    };
    std::string name_;
    std::vector<Mix> mix_;
};

/// The clip player: named states in the order of `clips`, each with its own time, speed,
/// weight, layer and wrap mode. Unknown names in play / crossFade / blend are logged as errors
/// and change nothing.
class Animation : public Component {
    RD_COMPONENT(Animation)
public:
    Animation();
    ~Animation() override;

    // What a frame reads of the player sits in the two cache lines after the component's own:
    // `clips`, the states and rig, then alwaysPosed and the culling mode. Hence the private
    // members among the public fields.

    /// The clips, by asset path; one state per clip, in this order, named by the clip's name.
    std::vector<Asset<AnimationClip>> clips;

private:
    mutable std::vector<std::unique_ptr<AnimationState>> states_;
    std::unique_ptr<detail::PoseRig> rig_;
    mutable const Asset<AnimationClip>* builtData_ = nullptr;  // clips.data() as the states were built

public:
    /// Paths from this object of objects whose placement code reads though they carry only
    /// renderers (a muzzle): the bones above them are posed even while culled.
    std::vector<std::string> alwaysPosed;
    /// See AnimationCullingMode.
    AnimationCullingMode cullingMode = AnimationCullingMode::AlwaysAnimate;
    bool playAutomatically = true;
    /// Stops every state when the player is disabled (or its object deactivated), so that a
    /// pooled object comes back with nothing playing: a held ClampForever clip (a death) does not
    /// carry into its next life. With playAutomatically false, enabling then plays nothing.
    bool stopOnDisable = false;

private:
    // builtFrom_[i] is states_[i]'s clip for every i (no clip was missing, none replaced twice).
    mutable bool statesMirrorBuilt_ = false;

public:
    /// The state played when the player is enabled, when playAutomatically; "" is the first.
    std::string defaultClip;

    /// Starts a state at full weight (at its current time; stopped states are at 0) and stops
    /// the other states of its layer, or all. False when there is no such state.
    bool play(std::string_view name, PlayMode mode = PlayMode::StopSameLayer);
    /// Plays the default state.
    bool play(PlayMode mode = PlayMode::StopSameLayer);
    /// Fades a state in to weight 1 over fadeLength seconds and the others of its layer (or
    /// all) out; those stop when their weight reaches 0. Weights move by 1 per fadeLength
    /// (faster for changes above 1), so asking again every frame changes nothing. A fadeLength
    /// of 0 plays at once.
    bool crossFade(std::string_view name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    /// Fades a state towards a weight over fadeLength seconds (as crossFade), starting it if
    /// stopped; stops nothing.
    bool blend(std::string_view name, float targetWeight = 1.0f, float fadeLength = 0.3f);
    /// Sets a state's time (or every state's) back to 0.
    void rewind(std::string_view name);
    void rewind();
    /// Stops a state (or every state): not playing, time and weight 0.
    void stop(std::string_view name);
    void stop();
    bool isPlaying(std::string_view name) const;
    /// Some state is playing.
    bool isPlaying() const;

    /// The states in the player's order.
    const std::vector<std::unique_ptr<AnimationState>>& states() const;
    /// A state by name, or nullptr.
    AnimationState* findState(std::string_view name) const;
    /// A state by name; throws SetupError naming the player and the clip when missing.
    AnimationState& operator[](std::string_view name) const;
    /// Adds a clip made in code (appended to `clips`), as a state named `name` or the clip's
    /// name; an existing state of that name is replaced.
    AnimationState& addClip(std::shared_ptr<AnimationClip> clip, std::string name = {});

    /// Finds the bones again; call after changing the bone hierarchy, or the components below
    /// the bones, by code (culling looks at them once).
    void rebind();
    /// Samples the playing states at their current times and writes the bones (every one,
    /// whatever the culling), without advancing time.
    void sample();

    void onEnable() override;
    void onDisable() override;

private:
    friend class AnimationSystem;
    /// One frame: advance times and fades by dt scaled seconds, then sample and write.
    void update(float dt);
    /// sample() with the states already following `clips`; `mayCull`: as cullingMode says.
    void sampleStates(bool mayCull);
    void syncStates() const;
    /// Whether a frame may play the states as they are: see update().
    bool playedStatesFollowClips() const;
    /// Takes `clips` as the states were just built from.
    void noteBuilt() const;
    AnimationState* stateOrLog(std::string_view name, const char* what);
    static void stopState(AnimationState& s);
    static void fade(AnimationState& s, float target, float length);

    mutable std::vector<const AnimationClip*> builtFrom_;  // `clips` as the states were built
};

class Animator;

/// What a state machine tells its hooks about a state.
struct AnimatorStateInfo {
    std::string name;
    /// Seconds in the state / the clip's length (an empty state counts as 1 s long).
    float normalizedTime = 0;
    float length = 0;
    float speed = 1;
    bool loop = false;
    bool isName(std::string_view n) const { return name == n; }
};

/// Base of the components a controller attaches to its states. A controller state lists hook
/// type names; each animator instantiates them once, from the engine's type registry, as
/// components on its own object (reusing one of that exact class already there that no state
/// claims, so a hook placed in scene data keeps its field values). Hooks run in the animation
/// phase, guarded: an exception is logged with the object's path.
class StateMachineHook : public Component {
    RD_COMPONENT(StateMachineHook)
public:
    /// The animator entered the hook's state (also its default state, on its first frame after
    /// being enabled). layer is the controller layer (always 0).
    virtual void onStateEnter(Animator& animator, const AnimatorStateInfo& state, int layer);
    /// The animator finished leaving the state (the transition out of it is complete).
    virtual void onStateExit(Animator& animator, const AnimatorStateInfo& state, int layer);
};

/// The state-machine animator: a controller's states (a clip and a speed each) and the
/// transitions between them, driven by float parameters and triggers. Enabling it resets the
/// parameters and starts again from the default state.
class Animator : public Component {
    RD_COMPONENT(Animator)
public:
    Animator();
    ~Animator() override;

    // What a frame reads of the animator sits in the cache line after the component's own: the
    // runtime, speed, culling mode, alwaysPosed and the controller's pointer (its path after).
private:
    struct Runtime;
    std::unique_ptr<Runtime> rt_;

public:
    /// Playback rate of every state.
    float speed = 1;
    /// As on Animation: see AnimationCullingMode.
    AnimationCullingMode cullingMode = AnimationCullingMode::AlwaysAnimate;
    std::vector<std::string> alwaysPosed;
    /// The controller, by asset path.
    Asset<AnimatorController> controller;

    /// Parameters by name; an unknown name is logged once per animator as a warning.
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    /// Sets a trigger; it stays set until a transition consumes it or resetTrigger.
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool isTriggerSet(std::string_view name) const;

    /// The state the animator is in (the destination while a transition runs). layer 0 only.
    AnimatorStateInfo currentStateInfo(int layer = 0) const;
    bool isInTransition(int layer = 0) const;
    /// Finds the bones again; call after changing the bone hierarchy, or the components below
    /// the bones, by code (culling looks at them once).
    void rebind();

    void onEnable() override;
    void onDisable() override;

private:
    friend class AnimationSystem;
    void update(float dt);
    Runtime& runtime();
    int parameterIndex(std::string_view name, bool logMissing) const;
};

/// Registers the loaders of AnimationClip, AnimatorController and Rig assets. Generated clips
/// are looked up after the assets folder in $REDOUBT_GENERATED_ASSETS, then in the build's
/// generated-assets folder. The animation service calls this itself when first used, which
/// every Animation and Animator does when constructed.
void registerAnimationAssets(AssetCache& assets);
/// Adds Animation, Animator and StateMachineHook to a type registry (scene data names them).
void registerAnimationTypes(TypeRegistry& types);

/// The animation kind's one registration call: Animation, Animator and StateMachineHook; rig and clip assets.
void registerAnimation(const Registration& r);

}  // namespace rd
