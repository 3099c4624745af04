/*
 * Gives the weapons a fire-and-forget sound and the look-up of their shared ammunition label. Each
 * sound gets its own object, so it does not depend on the weapon that asked for it staying active.
 */
#include "weapons/PlayAudioClip.h"

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/ui.h"

namespace weapons {

rd::SceneObject* PlayAudioClip(const rd::Asset<rd::AudioClip>& clip, const glm::vec3& position,
                               float volume) {
    if (!clip) return nullptr;
    rd::Engine& e = rd::Engine::current();
    rd::SceneObject& o = e.createObject("One shot audio");
    o.transform().setPosition(position);
    auto& source = o.addComponent<rd::AudioSource>();
    // Playback is left to the explicit call below, once clip, volume and pitch are set.
    source.playOnAwake = false;
    source.clip = clip;
    source.volume = volume;
    source.pitch = rd::Random::range(0.95f, 1.05f);
    source.play();
    e.destroy(o, clip->length());
    return &o;
}

rd::Text& ammunitionLabel() {
    return rd::Engine::current()
        .require("Canvas")
        .transform()
        .require("SimPanel/TextBullet")
        .object()
        .requireComponent<rd::Text>();
}

}  // namespace weapons
