// The clip player: states, their playback and fades, and the layered sampling of a frame.
#include <algorithm>
#include <cmath>
#include <span>

#include "engine/animation/animation_system.h"
#include "engine/animation/clip.h"
#include "engine/animation/pose.h"
#include "engine/log.h"

namespace rd {

// ---- AnimationState ----

float AnimationState::length() const { return clip_ ? clip_->length : 0.0f; }

float AnimationState::normalizedTime() const {
    float l = length();
    return l > 0 ? time / l : 0.0f;
}

void AnimationState::setNormalizedTime(float t) { time = t * length(); }

void AnimationState::addMixingTransform(Transform& bone, bool recursive) {
    for (auto& m : mix_)
        if (m.bone.get() == &bone.object()) {
            m.recursive = recursive;
            bindingDirty_ = true;
            return;
        }
    mix_.push_back({Ref<SceneObject>(&bone.object()), recursive});
    bindingDirty_ = true;
}

void AnimationState::removeMixingTransform(Transform& bone) {
    std::erase_if(mix_, [&](const Mix& m) { return m.bone.get() == &bone.object(); });
    bindingDirty_ = true;
}

// ---- Animation ----

void Animation::describe(Describe<Animation>& d) {
    d.field("clips", &Animation::clips);
    d.field("defaultClip", &Animation::defaultClip);
    d.field("playAutomatically", &Animation::playAutomatically);
    d.field("stopOnDisable", &Animation::stopOnDisable);
    d.field("cullingMode", &Animation::cullingMode);
    d.field("alwaysPosed", &Animation::alwaysPosed);
}

Animation::Animation() {
    // Scene data sets `clips` right after construction: their loader has to be there.
    if (Engine* e = Engine::currentOrNull()) e->service<AnimationSystem>();
}

Animation::~Animation() = default;

void Animation::onEnable() {
    object().engine().service<AnimationSystem>().add(*this);
    if (rig_) rig_->poseAllNext();
    if (playAutomatically && !isPlaying()) play();
}

void Animation::onDisable() {
    if (stopOnDisable) stop();
    if (auto* s = object().engine().findService<AnimationSystem>()) s->remove(*this);
}

void Animation::syncStates() const {
    // States follow `clips` (data may replace the list after construction). A state whose clip
    // is still listed keeps its name and settings; new clips get fresh states.
    bool same;
    if (statesMirrorBuilt_) {
        // The states hold the clips as built, one each in order: compare with what a frame
        // reads of them anyway.
        same = states_.size() == clips.size();
        for (size_t i = 0; same && i < clips.size(); ++i) same = states_[i]->clip_.get() == clips[i].get();
    } else {
        same = builtFrom_.size() == clips.size();
        for (size_t i = 0; same && i < clips.size(); ++i) same = builtFrom_[i] == clips[i].get();
    }
    if (same) return;
    std::vector<std::unique_ptr<AnimationState>> next;
    for (auto& c : clips) {
        if (!c.get()) continue;
        auto old = std::find_if(states_.begin(), states_.end(),
                                [&](const auto& s) { return s && s->clip_.get() == c.get(); });
        if (old != states_.end()) {
            next.push_back(std::move(*old));
            continue;
        }
        auto s = std::make_unique<AnimationState>();
        s->name_ = c->name;
        s->clip_ = c.ptr;
        s->wrapMode = c->wrapMode;
        next.push_back(std::move(s));
    }
    states_ = std::move(next);
    noteBuilt();
    for (auto& s : states_) s->bindingDirty_ = true;
    if (rig_) rig_->forgetBindings();
}

const std::vector<std::unique_ptr<AnimationState>>& Animation::states() const {
    syncStates();
    return states_;
}

AnimationState* Animation::findState(std::string_view name) const {
    for (auto& s : states())
        if (s->name_ == name) return s.get();
    return nullptr;
}

AnimationState& Animation::operator[](std::string_view name) const {
    if (AnimationState* s = findState(name)) return *s;
    throw SetupError("animation \"" + std::string(name) + "\" not found in " + object().path());
}

AnimationState& Animation::addClip(std::shared_ptr<AnimationClip> clip, std::string name) {
    if (!clip) throw SetupError("addClip of no clip on " + object().path());
    syncStates();
    if (name.empty()) name = clip->name;
    Asset<AnimationClip> asset;
    asset.ptr = clip;
    asset.path = clip->name;
    AnimationState* s = findState(name);
    if (s) {
        // Replace the clip in place, keeping the player's order.
        for (auto& c : clips)
            if (c.get() == s->clip_.get()) c = asset;
        s->clip_ = clip;
        s->wrapMode = clip->wrapMode;
        s->bindingDirty_ = true;
    } else {
        clips.push_back(asset);
        auto n = std::make_unique<AnimationState>();
        n->name_ = std::move(name);
        n->clip_ = clip;
        n->wrapMode = clip->wrapMode;
        s = n.get();
        states_.push_back(std::move(n));
    }
    noteBuilt();
    if (rig_) rig_->forgetBindings();
    for (auto& st : states_) st->bindingDirty_ = true;
    return *s;
}

void Animation::noteBuilt() const {
    builtData_ = clips.data();
    builtFrom_.clear();
    for (auto& c : clips) builtFrom_.push_back(c.get());
    statesMirrorBuilt_ = states_.size() == builtFrom_.size();
    for (size_t i = 0; statesMirrorBuilt_ && i < states_.size(); ++i)
        statesMirrorBuilt_ = states_[i]->clip_.get() == builtFrom_[i];
}

AnimationState* Animation::stateOrLog(std::string_view name, const char* what) {
    AnimationState* s = findState(name);
    if (!s)
        Log::error(object().path() + ": cannot " + what + " animation \"" + std::string(name) +
                   "\": the player has no such clip");
    return s;
}

void Animation::stopState(AnimationState& s) {
    s.enabled = false;
    s.time = 0;
    s.weight = 0;
    s.fading_ = false;
    s.stopWhenFaded_ = false;
}

bool Animation::play(std::string_view name, PlayMode mode) {
    AnimationState* s = stateOrLog(name, "play");
    if (!s) return false;
    for (auto& o : states_)
        if (o.get() != s && (mode == PlayMode::StopAll || o->layer == s->layer)) stopState(*o);
    s->enabled = true;
    s->weight = 1;
    s->fading_ = false;
    s->stopWhenFaded_ = false;
    return true;
}

bool Animation::play(PlayMode mode) {
    const auto& st = states();
    if (st.empty()) return false;
    return play(defaultClip.empty() ? std::string_view(st.front()->name_) : std::string_view(defaultClip),
                mode);
}

void Animation::fade(AnimationState& s, float target, float length) {
    // A full 0-1 swing takes `length`; larger changes go faster so they take it too. The rate
    // never shrinks with the distance left, so a fade asked for again every frame (a controller
    // cross-fading on each physics step) still arrives, and what it fades out stops.
    s.fadeTarget_ = target;
    s.fadeRate_ = std::max(1.0f, std::abs(target - s.weight)) / length;
    s.fading_ = s.weight != target;
}

bool Animation::crossFade(std::string_view name, float fadeLength, PlayMode mode) {
    if (!(fadeLength > 0)) return play(name, mode);
    AnimationState* s = stateOrLog(name, "cross-fade to");
    if (!s) return false;
    for (auto& o : states_) {
        if (o.get() == s || !o->enabled || !(mode == PlayMode::StopAll || o->layer == s->layer)) continue;
        fade(*o, 0, fadeLength);
        o->stopWhenFaded_ = true;
        if (!o->fading_) stopState(*o);
    }
    if (!s->enabled) s->weight = 0;
    s->enabled = true;
    s->stopWhenFaded_ = false;
    fade(*s, 1, fadeLength);
    return true;
}

bool Animation::blend(std::string_view name, float targetWeight, float fadeLength) {
    AnimationState* s = stateOrLog(name, "blend");
    if (!s) return false;
    if (!s->enabled) s->weight = 0;
    s->enabled = true;
    s->stopWhenFaded_ = false;
    if (!(fadeLength > 0)) {
        s->weight = targetWeight;
        s->fading_ = false;
        return true;
    }
    fade(*s, targetWeight, fadeLength);
    return true;
}

void Animation::rewind(std::string_view name) {
    if (AnimationState* s = stateOrLog(name, "rewind")) s->time = 0;
}

void Animation::rewind() {
    for (auto& s : states()) s->time = 0;
}

void Animation::stop(std::string_view name) {
    if (AnimationState* s = stateOrLog(name, "stop")) stopState(*s);
}

void Animation::stop() {
    for (auto& s : states()) stopState(*s);
}

bool Animation::isPlaying(std::string_view name) const {
    AnimationState* s = findState(name);
    return s && s->enabled;
}

bool Animation::isPlaying() const {
    for (auto& s : states())
        if (s->enabled) return true;
    return false;
}

void Animation::rebind() {
    if (rig_) rig_->clear();
    for (auto& s : states_) s->bindingDirty_ = true;
}

bool Animation::playedStatesFollowClips() const {
    // The states of `clips` as built, and every enabled state's entry still its clip: a frame
    // plays nothing a change to `clips` would have replaced. It reads only the entries it plays
    // (a character has a handful of clips and plays one or two); the rest are compared when
    // next asked for by name or in order (every public call syncs in full).
    if (!statesMirrorBuilt_ || clips.data() != builtData_ || clips.size() != states_.size()) return false;
    const Asset<AnimationClip>* c = clips.data();
    for (size_t i = 0; i < states_.size(); ++i) {
        const AnimationState& s = *states_[i];
        if (s.enabled && s.clip_.get() != c[i].get()) return false;
    }
    return true;
}

void Animation::update(float dt) {
    if (!playedStatesFollowClips()) syncStates();
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.enabled) continue;
        if (s.fading_) {
            float step = s.fadeRate_ * dt;
            if (std::abs(s.fadeTarget_ - s.weight) <= step) {
                s.weight = s.fadeTarget_;
                s.fading_ = false;
            } else {
                s.weight += s.weight < s.fadeTarget_ ? step : -step;
            }
        }
        s.time += dt * s.speed;
    }
    sampleStates(cullingMode == AnimationCullingMode::CullUpdateTransforms);
    // A Once state that passed its end has shown its last frame and stops; a state faded out
    // by a cross-fade stops at weight 0.
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.enabled) continue;
        bool ended = s.wrapMode == WrapMode::Once && (s.speed >= 0 ? s.time >= s.length() : s.time <= 0);
        if (ended || (s.stopWhenFaded_ && !s.fading_ && s.weight <= 0)) stopState(s);
    }
}

void Animation::sample() {
    syncStates();
    sampleStates(false);
}

void Animation::sampleStates(bool mayCull) {
    if (!rig_) rig_ = std::make_unique<detail::PoseRig>(object());
    detail::PoseRig& rig = *rig_;
    if (rig.alwaysPosedDiffers(alwaysPosed)) {
        rig.clear();
        rig.setAlwaysPosed(alwaysPosed);
        for (auto& s : states_) s->bindingDirty_ = true;
    }
    // The frame's lists live on the stack, whose lines are in cache (a heap block's are not);
    // a player with more states than fit spills to the heap.
    constexpr size_t kOnStack = 16;
    AnimationState* orderOnStack[kOnStack];
    detail::PoseRig::Use usesOnStack[kOnStack];
    std::vector<AnimationState*> orderSpilled;
    std::vector<detail::PoseRig::Use> usesSpilled;
    AnimationState** order = orderOnStack;
    detail::PoseRig::Use* usesAt = usesOnStack;
    if (states_.size() > kOnStack) {
        orderSpilled.resize(states_.size());
        usesSpilled.resize(states_.size());
        order = orderSpilled.data();
        usesAt = usesSpilled.data();
    }
    size_t playing = 0;
    for (size_t i = 0; i < states_.size(); ++i) {
        AnimationState& s = *states_[i];
        s.slot_ = static_cast<int>(i);
        if (!s.enabled || s.weight <= 0) continue;
        if (s.bindingDirty_ || s.slot_ >= static_cast<int>(rig.bindings.size())) {
            if (s.mix_.empty()) {
                rig.bind(s.slot_, *s.clip_);
            } else {
                rig.bind(s.slot_, *s.clip_, [&s](Transform& t) {
                    for (auto& m : s.mix_) {
                        SceneObject* b = m.bone.get();
                        if (b && (&t == &b->transform() || (m.recursive && t.isChildOf(b->transform()))))
                            return true;
                    }
                    return false;
                });
            }
            s.bindingDirty_ = false;
        }
        order[playing++] = &s;
    }
    if (playing == 0) return;
    rig.begin(mayCull);
    if (rig.idle()) return;
    // Highest layer first; within a layer the player's order (an insertion sort: a handful of
    // states, and no allocation per frame).
    for (size_t i = 1; i < playing; ++i)
        for (size_t k = i; k > 0 && order[k - 1]->layer < order[k]->layer; --k)
            std::swap(order[k - 1], order[k]);
    for (size_t i = 0; i < playing; ++i) {
        const AnimationState* s = order[i];
        usesAt[i] = {s->slot_, s->layer, detail::wrapTime(s->time, s->length(), s->wrapMode), s->weight};
    }
    const std::span<const detail::PoseRig::Use> uses(usesAt, playing);
    if (rig.holds(uses)) return;
    for (size_t i = 0; i < uses.size();) {
        size_t end = i;
        while (end < uses.size() && uses[end].layer == uses[i].layer) ++end;
        if (end == i + 1) {
            rig.sampleAlone(uses[i].slot, uses[i].time, uses[i].weight);
        } else {
            for (size_t k = i; k < end; ++k) rig.addWeight(uses[k].slot, uses[k].weight);
            for (size_t k = i; k < end; ++k) rig.sample(uses[k].slot, uses[k].time, uses[k].weight);
            for (size_t k = i; k < end; ++k) rig.endLayer(uses[k].slot);
        }
        i = end;
    }
    rig.write();
    rig.remember();
}

}  // namespace rd
