#pragma once
// The main menu: resets the game for a new start, slides its six buttons in, starts the game
// through the map selection, shows the quit dialog on the back key, and forwards sharing, rating,
// more games and the social page to the host. Its static operations serve the other screens:
// more games, rating, the social page and the leaderboard.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/android.h"
#include "engine/scene.h"
#include "engine/tween.h"

class MenuScript : public rd::Component {
    RD_COMPONENT(MenuScript)
public:
    /// The host's sharing object (the activity offers "shareGame", "rate", "moreGame", "shareFB").
    static inline rd::AndroidActivity toastExample;
    /// The host activity of the last host call.
    static inline rd::AndroidActivity activityContext;
    /// The game services' leaderboard: a setting of the build.
    static std::string leaderboardID;

    rd::Ref<rd::UiMotion> btnPlay;
    rd::Ref<rd::UiMotion> btnShare;
    rd::Ref<rd::UiMotion> btnSetting;
    rd::Ref<rd::UiMotion> btnFB;
    rd::Ref<rd::UiMotion> btnRate;
    rd::Ref<rd::UiMotion> btnMore;

    void startGame();
    void shareGame();
    void rate();
    void moreGame();
    void fbPage();
    void showQuitDialog();
    void rateGame();
    void yes();
    void no();
    void clickShowLB();

    static void callMoreGame();
    static void callRate();
    static void callFB();
    static void LogIn();
    static void ReportScore(std::int64_t score);
    static void showLeaderBoard();

    rd::Routine MoveInPrimaryButtons();
    rd::Routine MoveOutPrimaryButtons();
    rd::Routine EnableAllDemoButtons();
    rd::Routine DisableButtonForSeconds(rd::SceneObject& GO, float DisableTime);

    void onFirstFrame() override;
    void onFrame() override;

private:
    /// Hands the call of a sharing method to the host's UI thread; failures reach the engine's log.
    static void hostCall(const std::string& method, std::vector<std::string> args);
    std::vector<rd::UiMotion*> primaryButtons() const;
    void hideQuitDialog();
    void reportScoreOp(int score) { ReportScore(score); }
};
