#pragma once
// The enemy spawner of a game scene. This side of it keeps the game's score: a class-wide
// integer that outlives scenes, the score label it refreshes and a toast shown after each score.
// Main thread only.
#include "engine/routine.h"
#include "engine/ui.h"

class SpawEnemy : public rd::Component {
    RD_COMPONENT(SpawEnemy)
public:
    /// The score label: "Canvas/SimPanel/TextScore", found before the first frame.
    rd::Ref<rd::Text> textScore;

private:
    /// The toast label: "Canvas/SimPanel/TextToast", found before the first frame.
    rd::Ref<rd::Text> textToast;

public:
    /// The game's score; set to 0 only by the main menu, grown only by addScore.
    static inline int score = 0;
    /// The spawner of the running scene: the last one that started.
    static inline rd::Ref<SpawEnemy> ins;

    /// Adds v to the score, shows it on the score label and starts the toast on ins.
    void addScore(int v);
    /// Shows the toast label for 2 seconds of scaled time. Several may run at once; each hides
    /// the label when its own time is over.
    rd::Routine showToast();

    void onFirstFrame() override;

private:
    /// The text label at a path below "Canvas"; a missing one is a setup error.
    static rd::Ref<rd::Text> canvasLabel(const char* path);
};
