/*
 * Passes the start screen's buttons on to the host through AdvertisingSystem, whose calls give no
 * result to act on here. PlayGame goes through the MyADManager instance instead.
 */
#include "ads/ADEvent.h"

#include "ads/AdvertisingSystem.h"
#include "ads/MyADManager.h"
#include "engine/scenes.h"

void ADEvent::describe(rd::Describe<ADEvent>& d) {
    d.field("Email", &ADEvent::Email)
        .field("MoreGame", &ADEvent::MoreGame)
        .field("YsclBtn", &ADEvent::YsclBtn)
        .field("ShowLogout", &ADEvent::ShowLogout);
    // Operations are registered by text, so a renamed method keeps its old operation name until
    // the text changes too.
    d.op("More", &ADEvent::More)
        .op("yinsi", &ADEvent::yinsi)
        .op("Logout", &ADEvent::Logout)
        .op("Quit", &ADEvent::Quit)
        .op("PlayGame", &ADEvent::PlayGame)
        .op("upGrop", &ADEvent::upGrop);
}

void ADEvent::More() { AdvertisingSystem::ADShowMoreExciting(); }
void ADEvent::yinsi() { AdvertisingSystem::ADYinSiZhengCe(); }
void ADEvent::Logout() { AdvertisingSystem::ADLogout(); }
void ADEvent::Quit() { AdvertisingSystem::ADShowQuit(); }
void ADEvent::PlayGame() {
    rd::Scenes::load("StartScene");
    MyADManager::Instance()->ShowAd105();
}
void ADEvent::upGrop() {}
