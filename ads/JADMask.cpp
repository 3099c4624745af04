/*
 * Hides View on the first enable, which checked_ marks, and on each Show call.
 */
#include "ads/JADMask.h"

void JADMask::describe(rd::Describe<JADMask>& d) {
    d.field("View", &JADMask::View);
    d.op("Show", &JADMask::Show);
}

void JADMask::Show(bool) { View->setActive(false); }

void JADMask::onEnable() {
    if (checked_) return;
    checked_ = true;
    View->setActive(false);
}
