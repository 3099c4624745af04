#include "hosts/desktop/desktop_host.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/log.h"

namespace hosts {

using rd::HostError;
using rd::Log;

namespace {

enum class Action { Ready, Video, Award, Interstitial, Native, Exit, LogOnly };

const std::map<std::string, Action, std::less<>>& actions() {
    static const std::map<std::string, Action, std::less<>> table = [] {
        std::map<std::string, Action, std::less<>> t = {
            {"onReady", Action::Ready},
            {"ADShowVideo", Action::Video},
            {"TestADShowVideo", Action::Video},
            {"ADShowAward", Action::Award},
            {"ADShowPop", Action::Interstitial},
            {"ADShowTable", Action::Interstitial},
            {"ADInterstitial", Action::Interstitial},
            {"TestADInterstitial", Action::Interstitial},
            {"ADShowNative", Action::Native},
            {"ADShowSceneNative", Action::Native},
            {"TestADShowNative", Action::Native},
            {"ADShowNativeNt", Action::Native},
            {"ADShowQuit", Action::Exit},
        };
        for (const char* m : {"ADCountDown",        "ADMoreExciting",
                              "ADShowMoreExciting", "ADShowMobileType",
                              "ADYinSiZhengCe",     "YinSiZhengCe",
                              "ADLogout",           "onLogout",
                              "ADShowAlert",        "ADShowTost",
                              "ADHideNative",       "showIconNavtive",
                              "onChannelInfo",      "onAbPath",
                              "reportAdShow",       "reportAdClick",
                              "startDownload",      "reportAdclose",
                              "icon_reportAdShow",  "icon_reportAdClick",
                              "icon_startDownload", "icon_reportAdclose",
                              "shareGame",          "rate",
                              "moreGame",           "shareFB",
                              "showBanner"})
            t.emplace(m, Action::LogOnly);
        return t;
    }();
    return table;
}

std::string describeCall(const std::string& method, const std::vector<std::string>& args) {
    std::string s = method + "(";
    for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
    return s + ")";
}

}  // namespace

DesktopHost::DesktopHost(DesktopHostConfig config)
    : config_(std::move(config)),
      mainThread_(std::this_thread::get_id()),
      ui_([this](const std::string& error) {
          // On the UI thread: the log belongs to the main thread.
          if (auto inbox = inbox_) inbox->post([error] { Log::error("desktop host UI thread: " + error); });
      }) {}

DesktopHost::~DesktopHost() { ui_.stop(); }

void DesktopHost::attached(rd::HostLink& link) {
    link_ = &link;
    inbox_ = link.sharedInbox();
}

void DesktopHost::detached() {
    ui_.stop();
    link_ = nullptr;
    inbox_.reset();
}

void DesktopHost::call(const std::string& method, const std::vector<std::string>& args) {
    if (!actions().count(method))
        throw HostError(HostError::Kind::MissingMethod, "the desktop host has no method " + method);
    if (!inbox_) throw HostError(HostError::Kind::Failed, "the desktop host is not installed");
    if (std::this_thread::get_id() != mainThread_) {
        std::weak_ptr<DesktopHost> self = weak_from_this();
        inbox_->post([self, method, args] {
            if (auto h = self.lock()) h->handle(method, args);
        });
        return;
    }
    handle(method, args);
}

void DesktopHost::runOnUiThread(std::function<void()> task) {
    if (!ui_.post(std::move(task)))
        throw HostError(HostError::Kind::Failed, "the desktop host's UI thread has stopped");
}

void DesktopHost::handle(const std::string& method, const std::vector<std::string>& args) {
    if (!link_) return;  // removed while the call waited for the main thread
    Log::info("desktop host: " + describeCall(method, args));
    switch (actions().find(method)->second) {
        case Action::Ready:
            if (config_.channel.is_object()) answer("callChannel", config_.channel.dump());
            break;
        case Action::Video:
            if (!config_.videoSucceeds)
                answer("callFail", "no video to show");
            else if (showing_ != DesktopAdKind::None)
                answer("callFail", "busy");
            else
                show(DesktopAdKind::Video, "Video advertisement (simulated)");
            break;
        case Action::Award: {
            std::string award = args.empty() ? "" : args[0];
            if (!config_.videoSucceeds)
                Log::info("desktop host: no rewarded video to show for " + award);
            else
                show(DesktopAdKind::Rewarded, "Rewarded advertisement: " + award, award);
            break;
        }
        case Action::Interstitial:
            show(DesktopAdKind::Interstitial, "Interstitial advertisement (simulated)");
            break;
        case Action::Native:
            show(DesktopAdKind::Native, "Native advertisement (simulated)");
            break;
        case Action::Exit:
            show(DesktopAdKind::Exit, "Leave the game? (exit advertisement)");
            break;
        case Action::LogOnly:
            break;
    }
}

void DesktopHost::answer(const std::string& method, const std::string& text) {
    if (!inbox_) return;
    // The answer would be dropped without a word: say where it was meant to go.
    if (rd::Engine* e = rd::Engine::currentOrNull(); e && !e->findByPath(config_.receiver))
        Log::error("desktop host: no object \"" + config_.receiver +
                   "\" (the configuration's receiver) for " + method);
    inbox_->send(config_.receiver, method, text);
}

void DesktopHost::show(DesktopAdKind kind, std::string label, const std::string& award) {
    if (showing_ != DesktopAdKind::None) {
        Log::info("desktop host: an advertisement is already showing; this one is skipped");
        return;
    }
    if (!overlay_) overlay_ = rd::Ref<DesktopAdOverlay>(&DesktopAdOverlay::create(link_->engine()));
    showing_ = kind;
    award_ = award;
    secondsLeft_ = kind == DesktopAdKind::Exit ? 0 : config_.adSeconds;
    overlay_->show(kind, std::move(label), static_cast<float>(secondsLeft_));
}

void DesktopHost::frame(double now) {
    double dt = lastTime_ < 0 ? 0 : now - lastTime_;
    lastTime_ = now;
    if (showing_ == DesktopAdKind::None) return;
    DesktopAdOverlay* panel = overlay_.get();
    if (!panel || panel->closeRequested) {
        finish(false);
        return;
    }
    if (showing_ == DesktopAdKind::Exit) return;  // until closed
    secondsLeft_ -= dt;
    if (secondsLeft_ <= 1e-6)
        finish(true);
    else
        panel->setSecondsLeft(static_cast<float>(secondsLeft_));
}

void DesktopHost::finish(bool completed) {
    DesktopAdKind kind = showing_;
    showing_ = DesktopAdKind::None;
    if (DesktopAdOverlay* panel = overlay_.get()) panel->hide();
    if (kind == DesktopAdKind::Video) {
        if (completed)
            answer("callMsg", "ok");
        else
            answer("callFail", "closed before the end");
    } else if (kind == DesktopAdKind::Rewarded) {
        if (completed)
            grant(award_);
        else
            Log::info("desktop host: closed before the end; no reward for " + award_);
    }
    award_.clear();
}

void DesktopHost::grant(const std::string& award) {
    rd::Engine& e = link_->engine();
    rd::Component* best = nullptr;
    const rd::OperationInfo* op = nullptr;
    if (!award.empty()) {
        for (const rd::ClassInfo* type : e.types().all()) {
            if (!type->operation(award)) continue;
            for (rd::Component* c : e.allOfType(*type)) {
                if (!c->isActiveAndEnabled() || (best && best->serial() < c->serial())) continue;
                if (const rd::OperationInfo* found = c->classInfo().operation(award)) {
                    best = c;
                    op = found;
                }
            }
        }
    }
    if (!best) {
        Log::warning("desktop host: no active component offers the reward \"" + award + "\"");
        return;
    }
    Log::info("desktop host: reward " + award + " for " + best->object().path());
    e.callOperation(*best, *op, rd::Value{});
}

std::shared_ptr<DesktopHost> makeDesktopHost(const std::filesystem::path& configFile, std::string* error) {
    auto config = loadDesktopHostConfig(configFile, error);
    if (!config) return nullptr;
    return std::make_shared<DesktopHost>(std::move(*config));
}

void addDesktopHostTypes(rd::TypeRegistry& types) { types.add<DesktopAdOverlay>(); }

}  // namespace hosts
