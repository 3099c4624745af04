/*
 * Sets the button's first visibility from ClientIdeMessage and lets ChengeShow switch it
 * afterwards.
 */
#include "ads/AdShowIcon.h"

#include "ads/ClientIdeMessage.h"
#include "engine/engine.h"

void AdShowIcon::describe(rd::Describe<AdShowIcon>& d) { d.op("ChengeShow", &AdShowIcon::ChengeShow); }

void AdShowIcon::ChengeShow(bool show) { object().setActive(show); }

void AdShowIcon::onEnable() {
    // Without this, ChengeShow(true) would enable the object and the channel's value could hide it
    // again.
    if (checked_) return;
    checked_ = true;
    auto* receiver = object().engine().findFirst<ClientIdeMessage>();
    if (!receiver) throw rd::SetupError("no active ClientIdeMessage in the loaded scenes");
    object().setActive(receiver->showAdIcon);
}
