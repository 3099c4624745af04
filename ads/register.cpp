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

void registerAdsTypes(rd::Engine& engine) {
    auto& t = engine.types();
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
    registerTextResources(engine.assets());
}
