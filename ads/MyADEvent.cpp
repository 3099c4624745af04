/*
 * Connects screen buttons to the shared MyADManager. describe registers the handlers under the
 * names that buttons call, and the Show handlers pass the click straight on. Apart from that path,
 * onCreate reads the receiver's switches once to decide whether two of the buttons are visible.
 */
#include "ads/MyADEvent.h"

#include "ads/ClientIdeMessage.h"
#include "ads/MyADManager.h"
#include "engine/scenes.h"

void MyADEvent::describe(rd::Describe<MyADEvent>& d) {
    d.field("yszcBtn", &MyADEvent::yszcBtn).field("logoutBtn", &MyADEvent::logoutBtn);
    d.op("ShowQuit", &MyADEvent::ShowQuit)
        .op("ShowYszc", &MyADEvent::ShowYszc)
        .op("ShowADInterstitialTest", &MyADEvent::ShowADInterstitialTest)
        .op("ShowADLogout", &MyADEvent::ShowADLogout)
        .op("ShowAd105", &MyADEvent::ShowAd105)
        .op("ShowAd105Test", &MyADEvent::ShowAd105Test)
        .op("ShowAd101", &MyADEvent::ShowAd101)
        .op("ShowAd106", &MyADEvent::ShowAd106)
        .op("ShowAd108", &MyADEvent::ShowAd108)
        .op("ShowAd103", &MyADEvent::ShowAd103)
        .op("GotoMain", &MyADEvent::GotoMain)
        .op("RandAd", &MyADEvent::RandAd);
}

void MyADEvent::onCreate() {
    // Called only for a button that is assigned, so a screen with neither button can be created
    // without a receiver; with one, a missing receiver throws.
    auto receiver = [] {
        ClientIdeMessage* r = ClientIdeMessage::Instance();
        if (!r) throw rd::SetupError("no active ClientIdeMessage in the loaded scenes");
        return r;
    };
    // The switch is off until a channel description arrives, so a screen created before that keeps
    // this button hidden.
    if (rd::Button* b = yszcBtn.get()) b->object().setActive(receiver()->ysclBtn);
    if (rd::Button* b = logoutBtn.get()) b->object().setActive(receiver()->showLogout);
}

void MyADEvent::ShowQuit() { MyADManager::Instance()->ShowQuit(); }
void MyADEvent::ShowYszc() { MyADManager::Instance()->ShowYszc(); }
void MyADEvent::ShowADInterstitialTest() { MyADManager::Instance()->ShowADInterstitialTest(); }
void MyADEvent::ShowADLogout() { MyADManager::Instance()->ShowADLogout(); }
void MyADEvent::ShowAd105() { MyADManager::Instance()->ShowAd105(); }
// The manager's method is spelled with a capital "AD", unlike the handler name that buttons use.
void MyADEvent::ShowAd105Test() { MyADManager::Instance()->ShowAD105Test(); }
void MyADEvent::ShowAd101() { MyADManager::Instance()->ShowAd101(); }
void MyADEvent::ShowAd106() { MyADManager::Instance()->ShowAd106(); }
void MyADEvent::ShowAd108() { MyADManager::Instance()->ShowAd108(); }
void MyADEvent::ShowAd103() { MyADManager::Instance()->ShowAd103(); }
void MyADEvent::GotoMain() { rd::Scenes::load(0); }
void MyADEvent::RandAd() { MyADManager::Instance(); }
