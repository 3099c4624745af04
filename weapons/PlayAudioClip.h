#pragma once
// The weapons' one-shot sound: a new object named "One shot audio" at a world position plays the
// clip once at a slightly random pitch (0.95 to 1.05) and is destroyed when the clip has played.
#include <glm/glm.hpp>

#include "engine/audio.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace weapons {

/// The object made, or null when there is no clip to play.
rd::SceneObject* PlayAudioClip(const rd::Asset<rd::AudioClip>& clip, const glm::vec3& position, float volume);

/// The weapons' common look-ups: the ammunition label "SimPanel/TextBullet" under "Canvas".
rd::Text& ammunitionLabel();

}  // namespace weapons
