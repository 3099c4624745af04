/*
 * Runs the main menu and the calls other screens share with it. Entering resets what a game left
 * behind and slides the buttons in; playing slides them out, names the map selection in
 * Static::sceneName and goes there through the loading scene. The sharing operations all end in
 * hostCall, which passes them to the host's UI thread. Score reports go to the game services and
 * need a signed-in player.
 */
#include "menus/MenuScript.h"

#include "enemies/SpawEnemy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "engine/services.h"
#include "engine/timing.h"
#include "engine/ui.h"
#include "game_state/Static.h"

#ifndef REDOUBT_LEADERBOARD_ID
// Used only when the build does not define its own id.
#define REDOUBT_LEADERBOARD_ID "redoubt.best_score"
#endif

std::string MenuScript::leaderboardID = REDOUBT_LEADERBOARD_ID;

namespace {
constexpr const char* kPublisher = "MOLVERA";
constexpr const char* kPage = "Quellomark";

// Looked up afresh on every call, so no reference to the dialog outlives its scene.
rd::SceneObject& quitDialog() {
    return rd::Engine::current().require("Canvas").transform().require("SimPanel/GroupQuit").object();
}
}  // namespace

// The strings are the names by which operations and routines are called from outside, so renaming
// a method must leave them as they are. "ReportScore" is bound to a member taking an int, which
// forwards to the static function.
void MenuScript::describe(rd::Describe<MenuScript>& d) {
    d.field("btnPlay", &MenuScript::btnPlay)
        .field("btnShare", &MenuScript::btnShare)
        .field("btnSetting", &MenuScript::btnSetting)
        .field("btnFB", &MenuScript::btnFB)
        .field("btnRate", &MenuScript::btnRate)
        .field("btnMore", &MenuScript::btnMore);
    d.staticField("leaderboardID", &MenuScript::leaderboardID);
    d.op("startGame", &MenuScript::startGame)
        .op("shareGame", &MenuScript::shareGame)
        .op("rate", &MenuScript::rate)
        .op("moreGame", &MenuScript::moreGame)
        .op("fbPage", &MenuScript::fbPage)
        .op("showQuitDialog", &MenuScript::showQuitDialog)
        .op("rateGame", &MenuScript::rateGame)
        .op("yes", &MenuScript::yes)
        .op("no", &MenuScript::no)
        .op("clickShowLB", &MenuScript::clickShowLB)
        .op("ReportScore", &MenuScript::reportScoreOp);
    d.routine("MoveInPrimaryButtons", &MenuScript::MoveInPrimaryButtons)
        .routine("MoveOutPrimaryButtons", &MenuScript::MoveOutPrimaryButtons)
        .routine("EnableAllDemoButtons", &MenuScript::EnableAllDemoButtons);
}

void MenuScript::onFirstFrame() {
    // Leaving a paused game for the menu keeps the time scale at 0 all through the loading; here
    // it returns to 1. The score is static as well and survives the scene change.
    rd::Time::setTimeScale(1);
    SpawEnemy::score = 0;
    rd::Banner::request(rd::BannerType::Automatic, rd::BannerPosition::Top);
    rd::Analytics::customEvent("gameStart", rd::json{{"potions", 1}});
    startRoutine(MoveInPrimaryButtons());
}

void MenuScript::onFrame() {
    if (rd::Input::getKeyDown(rd::Key::Escape)) showQuitDialog();
}

std::vector<rd::UiMotion*> MenuScript::primaryButtons() const {
    std::vector<rd::UiMotion*> out;
    // `names` and `refs` are parallel: a new button needs the same place in both, and the loop's 6
    // must grow with them. The names serve the check of each reference.
    const char* names[] = {"btnPlay", "btnShare", "btnSetting", "btnFB", "btnRate", "btnMore"};
    const rd::Ref<rd::UiMotion>* refs[] = {&btnPlay, &btnShare, &btnSetting, &btnFB, &btnRate, &btnMore};
    for (int i = 0; i < 6; ++i)
        out.push_back(refs[i]->checked((std::string("MenuScript.") + names[i]).c_str()));
    return out;
}

rd::Routine MenuScript::MoveInPrimaryButtons() {
    co_await rd::waitSeconds(0.1);
    for (rd::UiMotion* b : primaryButtons()) b->moveIn();
    startRoutine(EnableAllDemoButtons());
}

rd::Routine MenuScript::MoveOutPrimaryButtons() {
    for (rd::UiMotion* b : primaryButtons()) b->moveOut();
    co_await rd::waitSeconds(1);
    // Set before the load is requested, because the loading scene reads it in its first frame.
    // From the click it takes about 1 + 1.5 = 2.5 s until the menu is left.
    Static::sceneName = "choosescene";
    rd::UiAnimation::loadSceneAfter("loading", 1.5f);
}

rd::Routine MenuScript::EnableAllDemoButtons() { co_await rd::waitSeconds(1); }

rd::Routine MenuScript::DisableButtonForSeconds(rd::SceneObject& GO, float DisableTime) {
    // The object may be destroyed during the wait, which would leave the parameter `GO` dangling.
    // After the wait only this reference is used, and only if it still points to something.
    rd::Ref<rd::SceneObject> go(GO);
    rd::UiAnimation::setButtonsEnabled(GO, false);
    co_await rd::waitSeconds(DisableTime);
    if (go) rd::UiAnimation::setButtonsEnabled(*go, true);
}

void MenuScript::startGame() { startRoutine(MoveOutPrimaryButtons()); }
void MenuScript::shareGame() { hostCall("shareGame", {}); }
void MenuScript::rate() { hostCall("rate", {}); }
void MenuScript::moreGame() { hostCall("moreGame", {kPublisher}); }
void MenuScript::fbPage() { hostCall("shareFB", {kPage}); }

void MenuScript::showQuitDialog() { quitDialog().setActive(true); }
void MenuScript::hideQuitDialog() { quitDialog().setActive(false); }

void MenuScript::rateGame() {
    hideQuitDialog();
    rate();
}

// In the quit dialog `yes` closes the dialog and asks the host for more games; `no` is the answer
// that ends the application.
void MenuScript::yes() {
    hideQuitDialog();
    moreGame();
}

void MenuScript::no() { rd::Application::quit(); }

void MenuScript::clickShowLB() { showLeaderBoard(); }

// Static twins of moreGame, rate and fbPage for callers without a menu object. They repeat the
// method names and arguments, so a change to one belongs in the other too.
void MenuScript::callMoreGame() { hostCall("moreGame", {kPublisher}); }
void MenuScript::callRate() { hostCall("rate", {}); }
void MenuScript::callFB() { hostCall("shareFB", {kPage}); }

void MenuScript::hostCall(const std::string& method, std::vector<std::string> args) {
    activityContext = rd::AndroidActivity::current();
    // The hosts offer the sharing methods on the activity itself.
    toastExample = activityContext;
    // The call may run after this function has returned, so the lambda owns everything it needs:
    // copies of the activity and the method name, and the moved arguments. A later hostCall that
    // replaces the static objects does not affect it.
    activityContext.runOnUiThread(
        [toast = toastExample, method, args = std::move(args)] { toast.call(method, args); });
}

void MenuScript::LogIn() {
    rd::LocalPlayer::authenticate([](bool ok) { rd::Log::info(ok ? "Login Sucess" : "Login failed"); });
}

// A score reported while signed out is dropped and only starts the sign-in: of 42 reported before
// it and 43 after it, only 43 reaches the leaderboard. The callbacks capture nothing, so they do
// not depend on a menu that may be gone by then.
void MenuScript::ReportScore(std::int64_t score) {
    if (!rd::LocalPlayer::isAuthenticated()) {
        // Not kept for later: the next report after the sign-in goes through.
        LogIn();
        return;
    }
    rd::Leaderboard::reportScore(leaderboardID, score, [](bool ok) {
        rd::Log::info(ok ? "Reported score successfully" : "Failed to report score");
    });
}

void MenuScript::showLeaderBoard() {}
