#pragma once
// The enemy spawner of a game scene. Every 8 seconds it brings `level` enemies from the pool
// into play at random spawn points (objects tagged "Waypoint"); every 180 seconds the level rises
// by one, shown on the level label and by a rising banner. It also keeps the game's score: a
// class-wide integer that outlives scenes, the score label it refreshes and a toast shown after
// each score. Main thread only.
#include <vector>

#include "engine/routine.h"
#include "engine/ui.h"

class SpawEnemy : public rd::Component {
    RD_COMPONENT(SpawEnemy)
public:
    /// Not read: enemies come from the object pool.
    rd::Ref<rd::SceneObject> enemy;
    /// The score label: "Canvas/SimPanel/TextScore", found before the first frame.
    rd::Ref<rd::Text> textScore;
    /// The level label: "Canvas/SimPanel/TextLevel", found before the first frame.
    rd::Ref<rd::Text> textLevel;

private:
    /// The toast label: "Canvas/SimPanel/TextToast", found before the first frame.
    rd::Ref<rd::Text> textToast;

public:
    /// The game's score; set to 0 only by the main menu, grown only by addScore.
    static inline int score = 0;
    /// The wave level: enemies per wave. Set to 1 by each spawner that starts.
    static inline int level = 1;

private:
    /// Seconds since the last wave.
    float time = 0;
    /// The spawn points: every object tagged "Waypoint", in the order the search returns them.
    std::vector<rd::Ref<rd::SceneObject>> arrPos;

public:
    /// The spawner of the running scene: the last one that started.
    static inline rd::Ref<SpawEnemy> ins;
    /// The level-up banner; it has a child object named "Text".
    rd::TemplateRef canvasText;

private:
    /// Seconds since the last level rise.
    float timeLevel = 0;

public:
    /// Adds v to the score, shows it on the score label and starts the toast on ins.
    void addScore(int v);
    /// Shows the toast label for 2 seconds of scaled time. Several may run at once; each hides
    /// the label when its own time is over.
    rd::Routine showToast();

    void onFirstFrame() override;
    void onFrame() override;

private:
    /// The banner: a copy of canvasText whose "Text" rises 50 pixels a second, gone after 3 s.
    rd::Routine levelUpEffect();
    /// Brings `level` enemies from the pool to random spawn points (the last one never chosen).
    void spawnWave();
    /// The text label at a path below "Canvas"; a missing one is a setup error.
    static rd::Ref<rd::Text> canvasLabel(const char* path);
};
