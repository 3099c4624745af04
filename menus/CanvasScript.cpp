/*
 * Runs the pause menu and the count-down to an advertisement. Pausing shows the menu, stops scaled
 * time and disables the touch controls; continuing undoes all three, so the two have to be kept in
 * step. The saved setting "sound" decides the button's label, and the sound button changes
 * setting, volume and label together. Rating, page and score buttons are passed on to the menu
 * script.
 */
#include "menus/CanvasScript.h"

#include "ads/AdvertisingSystem.h"
#include "ads/MyADManager.h"
#include "enemies/SpawEnemy.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/timing.h"
#include "engine/ui.h"
#include "game_state/Static.h"
#include "menus/MenuScript.h"

namespace {
constexpr const char* kSoundOn = "声音开启";
constexpr const char* kSoundOff = "声音关闭";

// Looked up again at each use, so no reference is kept across a scene change.
rd::Transform& pauseGroup() {
    return rd::Engine::current().require("Canvas").transform().require("SimPanel/GroupPause");
}

rd::TouchControls& touchControls() {
    return rd::Engine::current().require("TouchControls").requireComponent<rd::TouchControls>();
}
}  // namespace

void CanvasScript::describe(rd::Describe<CanvasScript>& d) {
    d.field("StartCount", &CanvasScript::StartCount)
        .field("timer", &CanvasScript::timer)
        .field("CountNum", &CanvasScript::CountNum);
    d.op("pauseClick", &CanvasScript::pauseClick)
        .op("continueClick", &CanvasScript::continueClick)
        .op("mainMenuClick", &CanvasScript::mainMenuClick)
        .op("soundOnOff", &CanvasScript::soundOnOff)
        .op("rate", &CanvasScript::rate)
        .op("fbPage", &CanvasScript::fbPage)
        .op("callPostScore", &CanvasScript::callPostScore);
}

void CanvasScript::onFrame() {
    if (!StartCount) return;
    // Scaled time: the count-down stands still while paused. A long frame still brings one
    // signal; the excess is dropped.
    timer += rd::Time::deltaTime();
    // With CountNum 10 the signal comes once 10 scaled seconds have added up; with 0 it comes in
    // every counted frame.
    if (timer >= static_cast<float>(CountNum)) {
        AdvertisingSystem::ADCountDown();
        timer = 0;
    }
}

void CanvasScript::setSoundLabel(const char* text) {
    pauseGroup().require("BG/ButtonSound/Text").object().requireComponent<rd::Text>().text = text;
}

void CanvasScript::pauseClick() {
    pauseGroup().object().setActive(true);
    rd::Time::setTimeScale(0);
    touchControls().disableControls();
    // The label is brought in line with the saved setting at each pause; a value other than 0 or 1
    // leaves it as it was.
    const int sound = rd::Settings::getInt("sound");
    if (sound == 1) setSoundLabel(kSoundOn);
    if (sound == 0) setSoundLabel(kSoundOff);
    MyADManager::Instance()->ShowAd108();
    MyADManager::Instance()->ShowADInterstitialTest();
}

void CanvasScript::continueClick() {
    pauseGroup().object().setActive(false);
    rd::Time::setTimeScale(1);
    touchControls().enableControls();
}

void CanvasScript::mainMenuClick() {
    // The time scale stays as it is: the main menu sets it back to 1 when it starts.
    rd::Scenes::load("loading");
    Static::sceneName = "menu";
    MyADManager::Instance()->ShowAd105();
}

// Flips between 0 and 1 and flushes the setting at once. Any other stored value leaves everything
// unchanged.
void CanvasScript::soundOnOff() {
    const int sound = rd::Settings::getInt("sound");
    if (sound == 1) {
        rd::Settings::setInt("sound", 0);
        rd::Settings::flush();
        rd::AudioListener::setVolume(0);
        setSoundLabel(kSoundOff);
    } else if (sound == 0) {
        rd::Settings::setInt("sound", 1);
        rd::Settings::flush();
        rd::AudioListener::setVolume(1);
        setSoundLabel(kSoundOn);
    }
}

void CanvasScript::rate() { MenuScript::callRate(); }
void CanvasScript::fbPage() { MenuScript::callFB(); }

void CanvasScript::callPostScore() {
    const int best = rd::Settings::getInt("bestscore");
    // Reports the saved best, not the current score: with best 80 and score 50 it sends 80, with
    // best 50 and score 80 nothing.
    if (best >= SpawEnemy::score) MenuScript::ReportScore(best);
}
