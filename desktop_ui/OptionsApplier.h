#pragma once
// Applies the player's options in a map, without changing the game's classes: the camera's field
// of view, inverted vertical look (the camera look's vertical sensitivity turned round), the
// crosshair's size, colour and dot, and the accessibility switches: reduced flashes (muzzle
// flashes, explosions and the blood overlay dimmed), high-contrast enemies (a flat bright tint
// instead of their textures) and visual cues for sounds that carry meaning (an enemy spotting the
// player, a zombie's strike, steps of an enemy behind), shown as a short label on a ring round the
// centre towards the sound. Turning a switch off gives every value back as the scene had it.
#include <map>
#include <string>

#include <glm/glm.hpp>

#include "desktop_ui/PlayerOptions.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace desktop_ui {

class OptionsApplier : public rd::Component {
    RD_COMPONENT(OptionsApplier)
public:
    /// Found by name among the children (else the parent's) when not set; a centre dot is added.
    rd::Ref<rd::SceneObject> crosshair;
    rd::Ref<rd::Text> cue;
    /// How much of a flash's light is left with reduced flashes.
    float flashScale = 0.3f;
    /// The tint of enemies in high contrast.
    glm::vec4 contrastColor{1.0f, 0.2f, 0.85f, 1.0f};
    float cueTime = 1.5f;
    /// Canvas units from the centre to a sound cue.
    float cueRadius = 250;
    /// The last cue's text and the time it has left (dumps and tests).
    std::string cueText;
    float cueLeft = 0;

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

    /// Applies options now (also called by the options service at each change).
    void apply(const PlayerOptions& o);

private:
    /// Changes every component of the scene not changed yet.
    void sweep();
    /// The same for components made since the last sweep only.
    void sweepNew();
    void change(rd::Component& c);
    void makeDot(rd::SceneObject& crosshair);
    void restore();
    void showCue(const std::string& text, const glm::vec3& from);
    void watchSounds();

    PlayerOptions options_;
    int applier_ = 0;
    int hurt_ = 0;
    long lastSweep_ = -1000;
    // The last instance id the sweeps have seen: anything newer is yet to be changed.
    int seenId_ = 0;
    // Values as the scene had them, by component id, to give back.
    std::map<int, glm::vec4> colors_;
    std::map<int, float> intensities_;
    std::map<int, rd::Asset<rd::Texture>> textures_;
    std::map<int, rd::Asset<rd::Material>> materials_;
    std::map<int, float> sensitivities_;
    std::map<int, std::string> enemyStates_;
    std::map<int, glm::vec3> enemyPositions_;
    std::map<int, float> stepCooldown_;
};

}  // namespace desktop_ui
