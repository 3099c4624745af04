/*
 * Receives the host's callbacks and passes them on. Video results go to Action and paths to
 * ActionAb, each a single listener used once, while channel descriptions update the switches and
 * then serve the queue ActionCh. Advertisement data is parsed and handed to the canvas found at
 * that moment. OnStart resets state and tells the host it is ready; onEnable and onDisable tie the
 * after-load hook to the component's active time.
 */
#include "ads/ClientIdeMessage.h"

#include "ads/ADCanvasIconInfo.h"
#include "ads/ADCanvasInfo.h"
#include "ads/ChannelDescription.h"
#include "ads/ClientIde.h"
#include "ads/JCLNaviteAdData.h"
#include "ads/MyADManager.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/scenes.h"

void ClientIdeMessage::describe(rd::Describe<ClientIdeMessage>& d) {
    d.field("initChannel", &ClientIdeMessage::initChannel)
        .field("mail", &ClientIdeMessage::mail)
        .field("showMail", &ClientIdeMessage::showMail)
        .field("moreGames", &ClientIdeMessage::moreGames)
        .field("ysclBtn", &ClientIdeMessage::ysclBtn)
        .field("showAdIcon", &ClientIdeMessage::showAdIcon)
        .field("showLogout", &ClientIdeMessage::showLogout)
        .field("showExit", &ClientIdeMessage::showExit)
        .field("platform", &ClientIdeMessage::platform)
        .field("showAdView", &ClientIdeMessage::showAdView)
        .field("showAdIconView", &ClientIdeMessage::showAdIconView);
    d.op("callMsg", &ClientIdeMessage::callMsg)
        .op("callFail", &ClientIdeMessage::callFail)
        .op("callChannel", &ClientIdeMessage::callChannel)
        .op("callAbPath", &ClientIdeMessage::callAbPath)
        .op("callNaviteData", &ClientIdeMessage::callNaviteData)
        .op("callIconNaviteData", &ClientIdeMessage::callIconNaviteData)
        .op("IconSetActive", &ClientIdeMessage::IconSetActive)
        .op("hideNavite", &ClientIdeMessage::hideNavite)
        .op("hideIconNavite", &ClientIdeMessage::hideIconNavite);
}

void ClientIdeMessage::OnStart() {
    initChannel = Channel::Null;
    mail = "";
    showMail = moreGames = ysclBtn = showAdIcon = showLogout = false;
    platform = Platform::Null;
    // Sent after the resets, since the host may answer with a channel description that they would
    // otherwise overwrite.
    ClientIdeSystem::Control(ClientIde::Ready);
}

void ClientIdeMessage::onEnable() {
    // Drops a hook still registered, so repeated enabling never leaves two. An id of 0 means none.
    if (afterLoad_) rd::Scenes::removeAfterLoad(afterLoad_);
    MyADManager* manager = MyADManager::Instance();
    // The hook keeps the plain pointer, so the manager must live as long as the registration.
    afterLoad_ = rd::Scenes::addAfterLoad([manager](rd::Scene& scene) { manager->AtferSceneLoad(scene, 0); });
}

void ClientIdeMessage::onDisable() {
    if (afterLoad_) rd::Scenes::removeAfterLoad(afterLoad_);
    afterLoad_ = 0;
}

void ClientIdeMessage::callMsg(const std::string& info) {
    rd::Log::info("接收成功");
    // An empty text is only logged: the listener stays and waits for a later callMsg or callFail.
    if (!info.empty() && Action) {
        // Cleared before the call: the listener may start the next video request.
        BoolListener listener = std::move(Action);
        Action = nullptr;
        listener(true);
    }
}

void ClientIdeMessage::callFail(const std::string& info) {
    rd::Log::info("err：" + info);
    if (Action) {
        BoolListener listener = std::move(Action);
        // A moved-from function object has no guaranteed state, so it is cleared explicitly; the
        // listener may then set a new Action that survives the call.
        Action = nullptr;
        listener(false);
    }
}

void ClientIdeMessage::callChannel(const std::string& info) {
    if (info.empty()) {
        rd::Log::info("使用默认参数");
    } else {
        // If this throws, the code below is skipped and the waiting listener stays queued for the
        // next description. An empty text keeps the current switches and still serves a listener.
        channel_description::apply(info, *this);
    }
    if (!ActionCh.empty()) {
        // One delivery serves one listener, the oldest: two waiting listeners need two deliveries.
        // A null entry uses up its turn as well.
        ChannelListener listener = std::move(ActionCh.front());
        ActionCh.pop_front();
        if (listener) listener(channelObj());
    }
}

void ClientIdeMessage::callAbPath(const std::vector<std::string>& paths) {
    if (ActionAb) {
        PathListener listener = std::move(ActionAb);
        ActionAb = nullptr;
        listener(paths);
    }
}

ChannelObj ClientIdeMessage::channelObj() const {
    // The argument order follows the constructor, not the order of the fields.
    return ChannelObj(initChannel, platform, mail, moreGames, ysclBtn, showMail, showAdIcon, showLogout,
                      showExit);
}

// Each callback finds its canvas at the moment of the call: the canvases live on objects kept
// across scene loads, but a scene may also bring its own.
void ClientIdeMessage::callNaviteData(const std::string& ad) {
    rd::Log::info("接受到调用命令================>");
    auto data = JCLNaviteAdData::read(ad);
    // Unreadable data ends here, before the canvas is touched, so what it showed before stays.
    if (!data) {
        rd::Log::info("原生加载失败");
        return;
    }
    if (auto* canvas = object().engine().findFirst<ADCanvasInfo>())
        canvas->showNativeAD(*data);
    else
        rd::Log::info("请添加广告预制体");
}

void ClientIdeMessage::callIconNaviteData(const std::string& ad) {
    auto data = JCLNaviteAdData::read(ad);
    if (!data) {
        rd::Log::info("原生ICON加载失败");
        return;
    }
    if (auto* canvas = object().engine().findFirst<ADCanvasIconInfo>())
        canvas->showNativeAD(*data);
    else
        rd::Log::info("请添加广告预制体");
}

void ClientIdeMessage::IconSetActive(const std::string& type) {
    auto* canvas = object().engine().findFirst<ADCanvasIconInfo>();
    // Throws where the other canvas callbacks only log a missing canvas.
    if (!canvas) throw rd::SetupError("no active ADCanvasIconInfo in the loaded scenes");
    // Only the exact text "true" shows the group; "True", "1" or an empty text hides it.
    canvas->Icon_NativeGroup->setActive(type == "true");
}

// Goes through the canvas's own close handling instead of just switching an object off.
void ClientIdeMessage::hideNavite() {
    if (auto* canvas = object().engine().findFirst<ADCanvasInfo>())
        canvas->onCallNativeClose();
    else
        rd::Log::info("请添加广告预制体");
}

void ClientIdeMessage::hideIconNavite() {
    if (auto* canvas = object().engine().findFirst<ADCanvasIconInfo>())
        canvas->onCallNativeClose();
    else
        rd::Log::info("请添加ICON广告预制体");
}
