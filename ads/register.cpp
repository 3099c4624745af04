/*
 * Adds the ads scenario steps, component types and text loader to whichever targets the
 * registration carries.
 */
#include "ads/register.h"

#include "ads/ADCanvasIconInfo.h"
#include "ads/ADCanvasInfo.h"
#include "ads/ADEvent.h"
#include "ads/AdShowIcon.h"
#include "ads/ClientIdeMessage.h"
#include "ads/JADMask.h"
#include "ads/JPrivacyPolicy.h"
#include "ads/MyADEvent.h"
#include "ads/ShowInfo.h"
#include "ads/TextResource.h"
#include "engine/engine.h"

void registerAdsTypes(const rd::Registration& r) {
    // Steps and engine are independent: steps alone are enough for the scenario form, and without
    // an engine the types and the loader are left out.
    if (r.steps) addAdsScenarioSteps(*r.steps);
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<ClientIdeMessage>();
    t.add<MyADEvent>();
    t.add<ADEvent>();
    t.add<AdShowIcon>();
    t.add<JADMask>();
    t.add<ADCanvasInfo>();
    t.add<ADCanvasIconInfo>();
    t.add<JPrivacyPolicy>();
    t.add<ShowInfo>();
    t.add<InfoLink>();
    t.add<ShowInfoBtn>();
    t.add<JPPDetails>();
    registerTextResources(r.engine->assets());
}
