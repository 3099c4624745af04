/*
 * Blends weighted clip samples into local positions, rotations and scales of the bones below one
 * root. A frame runs begin(), then holds(), then the layers from the highest down, then write()
 * and remember(). The layer calls add into the per-bone scratch, which write() turns into
 * transforms and clears. The culling choice made in begin() selects the entries and bones that the
 * later steps walk, so it has to stay the same until the frame's pose is done.
 */
#include "engine/animation/pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/animation/animation_system.h"
#include "engine/render.h"

namespace rd::detail {

// Bones, targets, blend and the needed list share one bone numbering, so they are emptied
// together. The held pose may stay behind, since it is not read while poseKnown_ is false.
void PoseRig::clear() {
    bones.clear();
    targets.clear();
    needed_.clear();
    blend.clear();
    bindings.clear();
    poseKnown_ = false;
    renderersFound_ = false;
    renderers_.clear();
}

namespace {
// True for an object with no components and no children. A single other component anywhere in the
// subtree makes the answer false.
bool onlyRenderers(const Transform& t) {
    for (const auto& c : t.object().components())
        if (!c->classInfo().isA(classInfoOf<MeshRenderer>())) return false;
    for (const Transform* child : t.children())
        if (!onlyRenderers(*child)) return false;
    return true;
}
}  // namespace

bool PoseRig::needs(const Transform& bone) const {
    // Looked at once per binding: what lies below bones changes by code that then rebinds.
    for (const std::string& path : alwaysPosed_) {
        // A bone is also needed when it lies above a kept object, because moving the bone moves
        // that object.
        const Transform* kept = root->transform().find(path);
        if (kept && (kept == &bone || kept->isChildOf(bone))) return true;
    }
    return !onlyRenderers(bone);
}

std::uint64_t PoseRig::digestOf(const std::vector<std::string>& paths) {
    // Eight bytes a step (a frame digests the list of every rig), each path led by its length
    // so that {"ab", "c"} and {"a", "bc"} differ.
    std::uint64_t h = kDigestSeed;
    auto mix = [&h](std::uint64_t w) {
        // The multiplication carries changes only towards the high bits; the shift folds them back
        // into the low ones.
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    for (const std::string& p : paths) {
        mix(p.size());
        for (size_t i = 0; i < p.size(); i += 8) {
            // Zeroed because the last piece may be short: a 10-byte path takes one step of 8 bytes
            // and one of 2 bytes padded with zeros.
            std::uint64_t w = 0;
            std::memcpy(&w, p.data() + i, std::min<size_t>(8, p.size() - i));
            mix(w);
        }
    }
    return h;
}

void PoseRig::begin(bool mayCull) {
    // Bones die with their objects: looked at again only after some bone went.
    const auto* system = engine_->findService<AnimationSystem>();
    // Without the service there is no count to compare, so this value always differs and the
    // targets are checked on each call.
    const std::uint64_t destroys = system ? system->bonesDestroyed() : destroysSeen_ + 1;
    if (destroys != destroysSeen_) {
        destroysSeen_ = destroys;
        for (size_t i = 0; i < bones.size(); ++i) {
            const SceneObject* o = bones[i].object.get();
            // Only the pointer goes. The bone keeps its index, because bound entries refer to
            // bones by number.
            if (!o || o->isDestroyed()) targets[i] = nullptr;
        }
    }
    culled_ = false;
    if (poseAll_) {
        poseAll_ = false;
        return;
    }
    if (!mayCull) return;
    Engine& engine = *engine_;
    const long last = engine.clock().frameCount - 1;
    // No view drew last frame: nothing below was seen, without looking at each renderer.
    if (lastViewDrawnFrame(engine) >= last) {
        if (!renderersFound_) {
            renderersFound_ = true;
            renderers_.clear();
            for (Component* c : root->getComponentsInChildren<MeshRenderer>(true)) renderers_.emplace_back(c);
            lastSeen_ = 0;
        }
        // Starts at the renderer last found drawn and wraps round: with 5 renderers and lastSeen_
        // at 3 the order is 3, 4, 0, 1, 2. An empty list skips the loop, so the modulo never
        // divides by zero, and the frame is culled.
        for (size_t k = 0; k < renderers_.size(); ++k) {
            size_t i = (lastSeen_ + k) % renderers_.size();
            const auto* r = static_cast<const MeshRenderer*>(renderers_[i].get());
            if (r && r->drawnFrame >= last) {
                lastSeen_ = i;
                return;
            }
        }
    }
    culled_ = true;
}

void PoseRig::forgetBindings() {
    bindings.clear();
    poseKnown_ = false;
}

// Returns the bone's index, adding the bone on first use. A path that finds nothing is recorded
// too, with a null target, so the next curve naming it gets the same index without another lookup
// in the tree.
int PoseRig::boneFor(const std::string& path) {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].path == path) return static_cast<int>(i);
    Bone b;
    b.path = path;
    Transform* t = root->transform().find(path);
    if (t && !t->object().isDestroyed()) {
        b.object = Ref<SceneObject>(&t->object());
        b.needed = needs(*t);
        root->engine().service<AnimationSystem>().noteBone(t->object());
    } else {
        t = nullptr;
        b.needed = false;  // nothing to write
    }
    // Taken before the push below, so the size is the index this bone is about to get.
    if (b.needed) needed_.push_back(static_cast<int>(bones.size()));
    bones.push_back(std::move(b));
    targets.push_back(t);
    blend.emplace_back();
    return static_cast<int>(bones.size() - 1);
}

// Entries keep pointers to the clip's curves, so the clip must outlive the binding and its curve
// list must not change meanwhile.
void PoseRig::bind(int slot, const AnimationClip& clip, const std::function<bool(Transform&)>& allow) {
    poseKnown_ = false;
    if (slot >= static_cast<int>(bindings.size())) bindings.resize(slot + 1);
    Binding& b = bindings[slot];
    b.entries.clear();
    for (auto& c : clip.curves) {
        int bone = boneFor(c.bone);
        Transform* t = targets[bone];
        if (!t || (allow && !allow(*t))) continue;
        // A curve with position and scale keys but no rotation gives 1 | 4 = 5.
        unsigned ch = (c.position.empty() ? 0u : Position) | (c.rotation.empty() ? 0u : Rotation) |
                      (c.scale.empty() ? 0u : Scale);
        Entry e{&c, bone, ch};
        e.needed = bones[bone].needed;
        b.entries.push_back(e);
    }
    // A culled frame walks the needed entries alone; a bone's curves keep their order.
    auto rest =
        std::stable_partition(b.entries.begin(), b.entries.end(), [](const Entry& e) { return e.needed; });
    // With needed entries N and others X, the order N X N becomes N N X, and the count is 2.
    b.needed = static_cast<size_t>(rest - b.entries.begin());
}

// The slot itself stays, so the numbers of the other users remain valid.
void PoseRig::unbind(int slot) {
    poseKnown_ = false;
    if (slot < static_cast<int>(bindings.size())) {
        bindings[slot].entries.clear();
        bindings[slot].needed = 0;
    }
}

void PoseRig::addWeight(int slot, float w) {
    const bool culled = culled_;
    for (const Entry& e : bindings[slot].active(culled)) {
        Blend& b = blend[e.bone];
        for (int c = 0; c < 3; ++c)
            if (e.channels & (1u << c)) b.layerSum[c] += w;
    }
}

// Two states of weights 1 and 3 sum to 4 and get 0.25 and 0.75 of what is left. Alone, a weight of
// 0.3 on an untouched channel takes 0.3 and leaves 0.7 at once; otherwise endLayer() lowers the
// rest, since the layer's other states still need the same value.
template <bool Alone>
void PoseRig::accumulate(int slot, float time, float w) {
    // Alone, the layer's sum on every channel is this user's weight.
    const float share = Alone ? w / std::max(1.0f, w) : 0.0f;
    const float keep = Alone ? 1.0f - std::min(1.0f, w) : 0.0f;
    const bool culled = culled_;
    for (Entry& e : bindings[slot].active(culled)) {
        Blend& b = blend[e.bone];
        // Once higher layers have taken the whole channel, the track is not even sampled.
        if ((e.channels & Position) && b.left[0] > 0) {
            float f = (Alone ? share : w / std::max(1.0f, b.layerSum[0])) * b.left[0];
            b.position += sampleTrack(e.curve->position, time, &e.cursor[0]) * f;
            if (Alone) b.left[0] *= keep;
        }
        if ((e.channels & Rotation) && b.left[1] > 0) {
            float f = (Alone ? share : w / std::max(1.0f, b.layerSum[1])) * b.left[1];
            // The sum starts at all zeros, so the first dot product is 0 and the first sample
            // keeps its sign.
            glm::quat q = sampleTrack(e.curve->rotation, time, &e.cursor[1]);
            // Sum on one hemisphere, so that q and -q (the same rotation) do not cancel.
            if (glm::dot(b.rotation, q) < 0) q = -q;
            b.rotation += q * f;
            if (Alone) b.left[1] *= keep;
        }
        if ((e.channels & Scale) && b.left[2] > 0) {
            float f = (Alone ? share : w / std::max(1.0f, b.layerSum[2])) * b.left[2];
            b.scale += sampleTrack(e.curve->scale, time, &e.cursor[2]) * f;
            if (Alone) b.left[2] *= keep;
        }
    }
}

void PoseRig::sample(int slot, float time, float w) { accumulate<false>(slot, time, w); }
void PoseRig::sampleAlone(int slot, float time, float w) { accumulate<true>(slot, time, w); }

// Several slots of a layer may touch the same bone. The first one here takes the layer's share and
// zeroes the sum, so the others do not take it again.
void PoseRig::endLayer(int slot) {
    const bool culled = culled_;
    for (const Entry& e : bindings[slot].active(culled)) {
        Blend& b = blend[e.bone];
        for (int c = 0; c < 3; ++c) {
            if (b.layerSum[c] > 0) {
                b.left[c] *= 1.0f - std::min(1.0f, b.layerSum[c]);
                b.layerSum[c] = 0;
            }
        }
    }
}

template <class F>
void PoseRig::forBones(F&& f) {
    // Culled, only the needed bones were sampled (the others' scratch is untouched).
    if (culled_) {
        for (int i : needed_) f(static_cast<size_t>(i));
    } else {
        for (size_t i = 0; i < bones.size(); ++i) f(i);
    }
}

void PoseRig::write() {
    // A channel counts as touched only when about a millionth of it was taken, which also keeps 1
    // - left, the divisor below, away from zero.
    constexpr float kUnused = 1.0f - 1e-6f;
    forBones([&](size_t i) {
        Blend& b = blend[i];
        if (b.left[0] >= kUnused && b.left[1] >= kUnused && b.left[2] >= kUnused) return;
        if (targets[i]) {
            Transform& t = *targets[i];
            if (b.left[0] < kUnused) {
                // A lone state at weight 0.3 summed p * 0.3 and left 0.7; dividing by 0.3 gives
                // back p.
                glm::vec3 p = b.position / (1.0f - b.left[0]);
                if (p != t.localPosition()) t.setLocalPosition(p);
            }
            if (b.left[1] < kUnused) {
                // Divided by its length, not by the share, because a sum of differing unit
                // quaternions is shorter than the sum of their weights. When opposing samples
                // cancel to nearly nothing, the bone keeps its rotation.
                float len = glm::length(b.rotation);
                if (len > 1e-8f) {
                    glm::quat q = b.rotation / len;
                    if (q != t.localRotation()) t.setLocalRotation(q);
                }
            }
            if (b.left[2] < kUnused) {
                glm::vec3 s = b.scale / (1.0f - b.left[2]);
                if (s != t.localScale()) t.setLocalScale(s);
            }
        }
        // Cleared for a bone without a target as well: its entries were sampled all the same, and
        // the sums would run on into the next frame.
        b = Blend{};
    });
}

// Unchanged uses take three frames to pay off: the first stores them, the second samples and
// remembers the pose, the third can return true.
bool PoseRig::holds(std::span<const Use> uses) {
    still_ = std::equal(uses.begin(), uses.end(), lastUses_.begin(), lastUses_.end());
    if (!still_) {
        lastUses_.assign(uses.begin(), uses.end());
        poseKnown_ = false;
        return false;
    }
    // A pose remembered while culled lacks the bones left out.
    if (!poseKnown_ || (heldCulled_ && !culled_)) return false;
    bool same = true;
    forBones([&](size_t i) {
        const Transform* t = targets[i];
        if (!same || !t) return;  // skipped by write() too
        const Held& h = held_[i];
        same = t->localPosition() == h.position && t->localRotation() == h.rotation &&
               t->localScale() == h.scale;
    });
    return same;
}

void PoseRig::remember() {
    if (!still_) return;
    // Bones may have been added since the last remembered pose. Binding cleared poseKnown_, so
    // holds() does not index the list before it has grown here.
    held_.resize(bones.size());
    forBones([&](size_t i) {
        if (const Transform* t = targets[i])
            held_[i] = {t->localPosition(), t->localRotation(), t->localScale()};
    });
    poseKnown_ = true;
    heldCulled_ = culled_;
}

namespace {
// std::fmod's exact remainder (the sign of x) for y > 0, without the library call, which costs
// a hundred instructions a state a frame. Below 2^24 periods, q * y (24 x 24 bits) and x - q * y
// are exact in double; the quotient's rounding is mended by one step.
float wrapRemainder(float x, float y) {
    if (x >= 0 && x < y) return x;
    const double ax = std::abs(static_cast<double>(x)), dy = y;
    const double q = std::floor(ax / dy);
    // Written as a negation so that a NaN quotient also takes the library path.
    if (!(q < 16777216.0)) return std::fmod(x, y);
    double r = ax - q * dy;
    if (r < 0)
        r += dy;
    else if (r >= dy)
        r -= dy;
    return static_cast<float>(x < 0 ? -r : r);
}
}  // namespace

// For length 2, Loop maps 2 to 0 and -0.5 to 1.5, while PingPong has a period of 4 and maps 3 to 1
// and -1 to 1. The early return for an empty clip also guarantees the positive divisor that
// wrapRemainder() needs.
float wrapTime(float time, float length, WrapMode mode) {
    if (length <= 0) return 0;
    switch (mode) {
        case WrapMode::Loop: {
            float t = wrapRemainder(time, length);
            return t < 0 ? t + length : t;
        }
        case WrapMode::PingPong: {
            float t = wrapRemainder(time, 2 * length);
            if (t < 0) t += 2 * length;
            return t > length ? 2 * length - t : t;
        }
        case WrapMode::Once:
        case WrapMode::ClampForever:
            break;
    }
    return std::clamp(time, 0.0f, length);
}

}  // namespace rd::detail
