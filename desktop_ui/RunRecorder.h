#pragma once
// Records one run of a map into the run history (RunHistory, in the game's data folder): from
// the map's start to the player's death (game over) or the map being left (the scene unloaded,
// the game quit). Shots are the player's projectiles ("Bullet") coming into play; hits and kills
// come from CombatEvents; the score and the wave level are the spawner's class-wide values.
#include <map>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace desktop_ui {

class RunRecorder : public rd::Component {
    RD_COMPONENT(RunRecorder)
public:
    /// The run so far (for dumps and tests).
    std::string map;
    int shots = 0;
    int hits = 0;
    int kills = 0;
    int level = 1;
    /// The record has been written; nothing more is counted.
    bool recorded = false;

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

private:
    void record(const char* end);
    double start_ = 0;
    std::map<std::string, int> killsByKind_;
    std::vector<int> bulletsInPlay_;  // instance ids, sorted
    std::vector<int> bulletsNow_;     // this frame's, kept to spare an allocation a frame
    // The player's CNController and its "hp" field, found once per player object.
    rd::Ref<rd::Component> controller_;
    const rd::FieldInfo* hpField_ = nullptr;
    int subscription_ = 0;
};

}  // namespace desktop_ui
