#pragma once
// The bones one player or animator drives and the blending of sampled clips onto them.
//
// Blending, per bone and channel (position, rotation, scale): layers are taken from the highest
// down. Within a layer the states touching the channel share it by weight (normalised when
// their sum exceeds 1); a layer whose weights sum to w takes that share of what the layers
// above left, and passes the rest down. What the layers use in total is normalised to 1, so a
// lone state at weight 0.3 still shows its full pose; channels nothing touched are not written.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/clip.h"

namespace rd::detail {

struct alignas(64) PoseRig {
    enum Channel : unsigned { Position = 1, Rotation = 2, Scale = 4 };

    struct Bone {
        std::string path;
        Ref<SceneObject> object;  // none when the path names nothing (the bone is skipped)
        bool needed = true;       // something besides renderers lies below it (see AnimationCullingMode)
    };
    /// Blending scratch of one bone, reset after each write; one cache line.
    struct alignas(64) Blend {
        glm::vec3 position{0};
        glm::vec3 scale{0};
        glm::quat rotation{0, 0, 0, 0};
        float left[3] = {1, 1, 1};      // share not yet taken by higher layers
        float layerSum[3] = {0, 0, 0};  // weights of the current layer
    };
    struct Entry {
        const BoneCurve* curve;
        int bone;
        unsigned channels;
        std::uint32_t cursor[3] = {0, 0, 0};  // last key pair per channel
        bool needed = true;                   // the bone's, at binding
    };
    /// The curves of one clip user (a player's state, an animator's state) bound to bones.
    struct Binding {
        std::vector<Entry> entries;  // the needed ones first, each part in the clip's order
        size_t needed = 0;           // how many entries are needed
        /// The entries a frame samples: culled, only the needed ones.
        std::span<Entry> active(bool culled) { return {entries.data(), culled ? needed : entries.size()}; }
    };

    /// One user's part in a frame's pose, in the order the users are sampled.
    struct Use {
        int slot;
        int layer;
        float time;  // within the clip
        float weight;
        bool operator==(const Use&) const = default;
    };

    explicit PoseRig(SceneObject& root) : root(&root), engine_(&root.engine()) {}

    /// Starts a frame's pose, before holds(): forgets bones destroyed since the last frame,
    /// and decides whether the frame leaves out the bones not needed (`mayCull` and nothing
    /// below the root was drawn in the last frame).
    void begin(bool mayCull);
    bool culled() const { return culled_; }
    /// Culled with no bone needed: the frame has nothing to sample or write.
    bool idle() const { return culled_ && needed_.empty(); }
    /// The next frame poses every bone (after an enable: a pooled character is posed at once).
    void poseAllNext() { poseAll_ = true; }

    /// Forgets every bone and binding (their paths are looked up again).
    void clear();
    /// Forgets the bindings only (the bones stay).
    void forgetBindings();
    /// Binds a clip for user `slot` (bindings grow as needed); `allow` filters bones.
    void bind(int slot, const AnimationClip& clip, const std::function<bool(Transform&)>& allow = {});
    void unbind(int slot);

    // A layer of several users: addWeight for each, then sample for each, then endLayer for each.
    void addWeight(int slot, float weight);
    void sample(int slot, float time, float weight);
    void endLayer(int slot);
    /// A layer of one user: the three steps at once.
    void sampleAlone(int slot, float time, float weight);
    /// Writes the blended channels to the bones and resets the scratch.
    void write();

    /// Whether sampling `uses` would leave the bones as they are: the uses are those of the last
    /// frame, a pose from them was remembered, no binding changed since, and every bone still
    /// holds what that write left. A clip held on its last key (a death), a paused one: nothing
    /// to sample. Call once a frame, before sampling.
    bool holds(std::span<const Use> uses);
    /// After write(): keeps what the bones now hold, when the uses were those of the frame before
    /// (a pose that moves every frame is not worth keeping).
    void remember();

private:
    struct Held {
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 scale{1};
    };

    bool needs(const Transform& bone) const;
    template <class F>
    void forBones(F&& f);

    int boneFor(const std::string& path);
    template <bool Alone>
    void accumulate(int slot, float time, float weight);

    // The data, what a frame reads first (a culled character reads little else): a rig per
    // character per frame, so every cache line counts.
public:
    SceneObject* root;

private:
    Engine* engine_;  // the root's, kept: a frame need not read the root object for it
    std::uint64_t destroysSeen_ = 0;
    bool poseKnown_ = false;
    bool still_ = false;  // this frame's uses are the last frame's
    bool culled_ = false;
    bool heldCulled_ = false;  // the remembered pose left out the bones not needed
    bool poseAll_ = true;
    bool renderersFound_ = false;
    std::vector<int> needed_;  // the bones needed (see Bone::needed), in order
    std::vector<Use> lastUses_;
    std::uint64_t alwaysPosedDigest_ = digestOf({});

public:
    std::vector<Binding> bindings;
    std::vector<Blend> blend;  // per bone
    /// Per bone: its transform, or none (no object at the path, or destroyed). Apart from the
    /// bones for the writing loop: read every frame, the rest only when binding.
    std::vector<Transform*> targets;
    /// Whether `paths` differ from what setAlwaysPosed last took. Judged by a digest kept here,
    /// so that the frame's check reads the caller's list alone, not a copy of it as well.
    bool alwaysPosedDiffers(const std::vector<std::string>& paths) const {
        return paths.empty() ? alwaysPosedDigest_ != kDigestSeed : digestOf(paths) != alwaysPosedDigest_;
    }
    /// Objects (paths from the root) whose bones are needed though only renderers lie below;
    /// set before binding.
    void setAlwaysPosed(const std::vector<std::string>& paths) {
        alwaysPosed_ = paths;
        alwaysPosedDigest_ = digestOf(paths);
    }

private:
    static constexpr std::uint64_t kDigestSeed = 0x9e3779b97f4a7c15ull;  // the digest of no paths
    static std::uint64_t digestOf(const std::vector<std::string>& paths);

    std::vector<std::string> alwaysPosed_;
    std::vector<Held> held_;  // per bone, after the last remembered write

public:
    std::vector<Bone> bones;

private:
    std::vector<Ref<Component>> renderers_;  // below the root
    size_t lastSeen_ = 0;                    // the renderer found drawn last time: looked at first
};

/// The time inside a clip of length `length` at which a state of that wrap mode samples.
float wrapTime(float time, float length, WrapMode mode);

}  // namespace rd::detail
