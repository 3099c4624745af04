/*
 * Plays the part of a phone's host on the desktop: the game calls methods by name, and the host
 * answers with messages to named objects or shows a panel. call() brings each call to the main
 * thread, handle() picks the action, and frame() runs the panel's clock and reads its buttons
 * until finish() sends the outcome. One panel shows at a time; advertisements are skipped while it
 * does, and other panels wait in a queue. The panel state has no lock, so it belongs to the main
 * thread.
 */
#include "hosts/desktop/desktop_host.h"

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/scenes.h"
#include "hosts/pictures/picture_server.h"

namespace hosts {

using rd::HostError;
using rd::Log;

namespace {

// What a call leads to. Several method names can share one action, so handle() needs one case per
// effect and not one per name.
enum class Action {
    Ready,
    Video,
    Award,
    Interstitial,
    Native,
    Icon,
    HideNative,
    MoreGames,
    Exit,
    Privacy,
    Logout,
    Alert,
    Share,
    Rate,
    PublisherGames,
    SocialPage,
    AdClick,
    AdDownload,
    LogOnly
};

// The list of methods the host knows, built on the first call and unchanged afterwards, so that
// any thread may look names up in it. A name that is not here makes call() throw.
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
            {"ADShowMobileType", Action::Interstitial},
            {"ADShowNative", Action::Native},
            {"ADShowSceneNative", Action::Native},
            {"TestADShowNative", Action::Native},
            {"ADShowNativeNt", Action::Native},
            {"showIconNavtive", Action::Icon},
            {"ADHideNative", Action::HideNative},
            {"ADMoreExciting", Action::MoreGames},
            {"ADShowMoreExciting", Action::MoreGames},
            {"ADShowQuit", Action::Exit},
            {"ADYinSiZhengCe", Action::Privacy},
            {"YinSiZhengCe", Action::Privacy},
            {"ADLogout", Action::Logout},
            {"onLogout", Action::Logout},
            {"ADShowAlert", Action::Alert},
            {"ADShowTost", Action::Alert},
            {"shareGame", Action::Share},
            {"rate", Action::Rate},
            {"moreGame", Action::PublisherGames},
            {"shareFB", Action::SocialPage},
            {"reportAdClick", Action::AdClick},
            {"icon_reportAdClick", Action::AdClick},
            {"startDownload", Action::AdDownload},
            {"icon_startDownload", Action::AdDownload},
        };
        // These are accepted and logged but have no other effect; without an entry the caller
        // would get a missing-method error.
        for (const char* m : {"ADCountDown", "onChannelInfo", "onAbPath", "reportAdShow", "reportAdclose",
                              "icon_reportAdShow", "icon_reportAdclose", "showBanner"})
            t.emplace(m, Action::LogOnly);
        return t;
    }();
    return table;
}

// For a log line: method "rate" with arguments "a" and "b" gives "rate(a, b)".
std::string describeCall(const std::string& method, const std::vector<std::string>& args) {
    std::string s = method + "(";
    for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
    return s + ")";
}

// A call without arguments is treated as one with an empty text, so handle() need not check the
// count.
std::string firstArg(const std::vector<std::string>& args) { return args.empty() ? "" : args[0]; }

constexpr const char* simulated = "Simulated by the desktop host: it ends by itself, or close it.";
// Keeps a game that repeats its calls from filling the queue without end.
constexpr size_t maxQueuedPanels = 8;

}  // namespace

// The constructing thread is taken as the main thread, and call() compares against it, so the host
// has to be made on the thread that runs the game.
DesktopHost::DesktopHost(DesktopHostConfig config, CallRecorder onCall)
    : config_(std::move(config)),
      onCall_(std::move(onCall)),
      mainThread_(std::this_thread::get_id()),
      ui_([this](const std::string& error) {
          // On the UI thread: the log belongs to the main thread.
          if (auto inbox = inbox_) inbox->post([error] { Log::error("desktop host UI thread: " + error); });
      }) {}

// The thread's error callback uses this object, so the thread is stopped before any member goes
// away.
DesktopHost::~DesktopHost() { ui_.stop(); }

// Keeps the link and its inbox, then prepares the pictures and the privacy text. Trouble with
// either is logged and the host works on without it.
void DesktopHost::attached(rd::HostLink& link) {
    link_ = &link;
    inbox_ = link.sharedInbox();
    const std::filesystem::path assets = link.engine().config().assetsDir;
    if (!config_.pictures.empty() && !pictures_) {
        std::error_code ec;
        if (!std::filesystem::is_directory(assets / config_.pictures, ec)) {
            Log::warning("desktop host: no picture folder " + (assets / config_.pictures).string() +
                         "; the sample advertisements show without pictures");
        } else {
            // A server that cannot start is reported but does not stop the host; pictureAddress()
            // then gives an empty text.
            try {
                pictures_ = std::make_unique<PictureServer>(assets / config_.pictures);
                Log::info("desktop host: pictures of " + config_.pictures + " at " + pictures_->address());
            } catch (const std::exception& e) {
                Log::error("desktop host: " + std::string(e.what()));
            }
        }
    }
    // The text is kept across a detach, so attaching again does not read the file a second time
    // unless it came out empty.
    if (!config_.privacyPolicy.empty() && privacyText_.empty()) {
        std::ifstream in(assets / config_.privacyPolicy, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        privacyText_ = text.str();
        if (privacyText_.empty())
            Log::warning("desktop host: no privacy policy text in " +
                         (assets / config_.privacyPolicy).string());
    }
}

// The thread stops first because its error callback reads inbox_. Once the link and inbox are
// gone, call() throws, answer() does nothing, and a call still waiting for the main thread is
// dropped by handle().
void DesktopHost::detached() {
    ui_.stop();
    pictures_.reset();
    link_ = nullptr;
    inbox_.reset();
}

std::string DesktopHost::pictureAddress() const { return pictures_ ? pictures_->address() : ""; }

void DesktopHost::record(const std::string& method, const std::vector<std::string>& args) {
    if (onCall_) onCall_(method, args);
}

// May be called from any thread. On the main thread the call is handled before this returns; from
// another thread it is posted, and only its name is checked at once.
void DesktopHost::call(const std::string& method, const std::vector<std::string>& args) {
    if (!inbox_) throw HostError(HostError::Kind::Failed, "the desktop host is not installed");
    const bool known = actions().count(method) > 0;
    if (std::this_thread::get_id() != mainThread_) {
        // A weak pointer, so that a waiting call neither keeps the host alive nor touches one that
        // is gone. This needs the host to be owned by a shared_ptr, as makeDesktopHost() provides;
        // otherwise the pointer is empty and the call is lost.
        std::weak_ptr<DesktopHost> self = weak_from_this();
        inbox_->post([self, method, args, known] {
            if (auto h = self.lock()) {
                h->record(method, args);
                if (known) h->handle(method, args);
            }
        });
    } else {
        record(method, args);
        if (known) handle(method, args);
    }
    // Thrown on the caller's own thread, and after the recording, so the recorder also hears of
    // unknown methods.
    if (!known) throw HostError(HostError::Kind::MissingMethod, "the desktop host has no method " + method);
}

// A task refused by the stopped thread is reported to the caller and not silently lost.
void DesktopHost::runOnUiThread(std::function<void()> task) {
    if (!ui_.post(std::move(task)))
        throw HostError(HostError::Kind::Failed, "the desktop host's UI thread has stopped");
}

// Runs on the main thread with a known method only. Advertisements go through showAd() and may be
// skipped, while prompts and notices go through showPanel() and may wait their turn.
void DesktopHost::handle(const std::string& method, const std::vector<std::string>& args) {
    if (!link_) return;  // removed while the call waited for the main thread
    Log::info("desktop host: " + describeCall(method, args));
    const std::string arg = firstArg(args);
    // The result of find() is used unchecked, because both places in call() test that the name is
    // known.
    switch (actions().find(method)->second) {
        case Action::Ready:
            // Without a channel description the game gets no answer. The icon follows only after
            // the description, and only if that sets showAdIcon; a missing key counts as false.
            if (config_.channel.is_object()) {
                answer("callChannel", config_.channel.dump());
                if (config_.channel.value("showAdIcon", false)) sendIcon();
            }
            break;
        case Action::Video:
            // The game hears of a failure at once, either because videos are set to fail or
            // because a panel is showing. Otherwise the answer waits for finish().
            if (!config_.videoSucceeds)
                answer("callFail", "no video to show");
            else if (!showAd({DesktopAdKind::Video, "Video ad", simulated, {}}))
                answer("callFail", "busy");
            break;
        case Action::Award:
            // Unlike a plain video, a reward that cannot be shown sends the game nothing; there is
            // only the log line.
            if (!config_.videoSucceeds)
                Log::info("desktop host: no rewarded video to show for " + arg);
            else
                showAd({DesktopAdKind::Rewarded, "Rewarded video",
                        "Watch it to the end for the reward \"" + arg + "\".", arg});
            break;
        case Action::Interstitial:
            showAd({DesktopAdKind::Interstitial, "Interstitial ad", simulated, {}});
            break;
        case Action::Native:
            // With a configured message the game gets the data to draw the advertisement itself,
            // and the host opens no panel.
            if (config_.native.is_object())
                answer("callNaviteData", withPictures(config_.native));
            else
                showAd({DesktopAdKind::Native, "Native ad", simulated, {}});
            break;
        case Action::Icon:
            sendIcon();
            break;
        case Action::HideNative:
            answer("hideNavite", "");
            break;
        case Action::MoreGames:
            showAd({DesktopAdKind::MoreGames, "More games", "A wall of other games would show here.", {}});
            break;
        case Action::Exit:
            showPanel({DesktopAdKind::Exit, "Leave the game?", "Thanks for playing Redoubt.", {}});
            break;
        case Action::Privacy:
            showPanel({DesktopAdKind::Privacy,
                       "Privacy policy",
                       privacyText_.empty() ? "(No privacy policy text is configured for the desktop host.)"
                                            : privacyText_,
                       {}});
            break;
        case Action::Logout:
            showPanel({DesktopAdKind::Notice, "Signed out", "You are signed out of your game account.", {}});
            break;
        case Action::Alert:
            showPanel({DesktopAdKind::Notice, "Message", arg, {}});
            break;
        case Action::Share:
            showPanel(
                {DesktopAdKind::Notice, "Share", "The phone's share sheet would open for the game.", {}});
            break;
        case Action::Rate:
            showPanel(
                {DesktopAdKind::Notice, "Rate the game", "The app store's rating page would open.", {}});
            break;
        case Action::PublisherGames:
            showPanel({DesktopAdKind::Notice,
                       "More games",
                       "The store would open on the games of the publisher \"" + arg + "\".",
                       {}});
            break;
        case Action::SocialPage:
            showPanel(
                {DesktopAdKind::Notice, "Social page", "The social page \"" + arg + "\" would open.", {}});
            break;
        case Action::AdClick:
            showPanel({DesktopAdKind::Notice,
                       "Advertisement clicked",
                       "The advertiser's page would open (advertisement \"" + arg + "\").",
                       {}});
            break;
        case Action::AdDownload:
            showPanel({DesktopAdKind::Notice,
                       "Download",
                       "The advertised app would download (advertisement \"" + arg + "\").",
                       {}});
            break;
        case Action::LogOnly:
            break;
    }
}

// The replacement works on the dumped text, so a placeholder is found at any depth of the message.
std::string DesktopHost::withPictures(const rd::json& message) const {
    return withPictureAddress(message.dump(), pictureAddress());
}

// The data goes out before the message that turns the icon on, so the icon has its content when it
// appears.
void DesktopHost::sendIcon() {
    if (!config_.iconNative.is_object()) return;
    answer("callIconNaviteData", withPictures(config_.iconNative));
    answer("IconSetActive", "true");
}

// A missing receiver is logged, but the message is sent all the same. Without an inbox, as after
// detached(), the answer is dropped.
void DesktopHost::answer(const std::string& method, const std::string& text) {
    if (!inbox_) return;
    // The answer would be dropped without a word: say where it was meant to go.
    if (rd::Engine* e = rd::Engine::currentOrNull(); e && !e->findByPath(config_.receiver))
        Log::error("desktop host: no object \"" + config_.receiver +
                   "\" (the configuration's receiver) for " + method);
    inbox_->send(config_.receiver, method, text);
}

// Returns false when the advertisement is skipped, which lets a video call answer "busy". Skipped
// ones are not queued, so they do not pile up behind an open prompt.
bool DesktopHost::showAd(Panel panel) {
    if (showing_.kind != DesktopAdKind::None) {
        Log::info("desktop host: a panel is showing; this advertisement is skipped");
        return false;
    }
    open(panel);
    return true;
}

// Opens at once when nothing is showing, else waits in order of arrival. With 8 waiting, the next
// one is skipped with a log line.
void DesktopHost::showPanel(Panel panel) {
    if (showing_.kind == DesktopAdKind::None) return open(panel);
    if (queued_.size() >= maxQueuedPanels) {
        Log::info("desktop host: too many panels waiting; \"" + panel.title + "\" is skipped");
        return;
    }
    queued_.push_back(std::move(panel));
}

// Needs a link and no other panel showing; handle() and finish() check the link before they get
// here.
void DesktopHost::open(const Panel& panel) {
    // The panel is built when first needed, and again if its object has gone in the meantime.
    if (!overlay_) overlay_ = rd::Ref<DesktopAdOverlay>(&DesktopAdOverlay::create(link_->engine()));
    showing_ = panel;
    // The exit prompt and the privacy policy wait for the player; the rest end by themselves.
    const bool waits = panel.kind == DesktopAdKind::Exit || panel.kind == DesktopAdKind::Privacy;
    // Zero means no count-down, both for the overlay and for frame(), which then waits for a
    // button.
    secondsLeft_ = waits ? 0 : config_.adSeconds;
    overlay_->show(panel.kind, panel.title, panel.body, static_cast<float>(secondsLeft_),
                   panel.kind == DesktopAdKind::Exit ? "Stay" : "Close",
                   panel.kind == DesktopAdKind::Exit ? "Quit" : "");
}

// now is a running clock in seconds, and a negative lastTime_ means no frame has been seen. The
// time is stored before the early return; otherwise a panel opened after 60 idle seconds would
// lose them all in its first frame.
void DesktopHost::frame(double now) {
    double dt = lastTime_ < 0 ? 0 : now - lastTime_;
    lastTime_ = now;
    if (showing_.kind == DesktopAdKind::None) return;
    DesktopAdOverlay* panel = overlay_.get();
    // Checked before the close button, so leaving wins if both were pressed in one frame.
    if (panel && panel->confirmRequested && showing_.kind == DesktopAdKind::Exit) {
        finish(true);
        Log::info("desktop host: the player leaves the game");
        rd::Application::quit();
        return;
    }
    // A panel whose object has gone counts as closed by the player, so a video still gets its
    // failure answer and the queue moves on.
    if (!panel || panel->closeRequested) return finish(false);
    if (secondsLeft_ <= 0) return;  // until closed
    secondsLeft_ -= dt;
    // The margin absorbs rounding: 3 seconds less thirty steps of 0.1 can leave a tiny rest, which
    // would keep the panel up one frame longer.
    if (secondsLeft_ <= 1e-6)
        finish(true);
    else
        panel->setSecondsLeft(static_cast<float>(secondsLeft_));
}

// completed is true when the time ran out or the exit was confirmed, and false when the panel was
// closed. Only videos and rewards report it; the other kinds just end.
void DesktopHost::finish(bool completed) {
    Panel ended = std::move(showing_);
    // Moving leaves the kind as it was, so this reset is what marks the host as free for the next
    // panel.
    showing_ = {};
    if (DesktopAdOverlay* panel = overlay_.get()) panel->hide();
    if (ended.kind == DesktopAdKind::Video) {
        if (completed)
            answer("callMsg", "ok");
        else
            answer("callFail", "closed before the end");
    } else if (ended.kind == DesktopAdKind::Rewarded) {
        if (completed)
            grant(ended.award);
        else
            Log::info("desktop host: closed before the end; no reward for " + ended.award);
    }
    // The next panel opens in the same frame, after the answer for the old one has been sent.
    // Without a link the queue is left alone, since open() needs the engine.
    if (!queued_.empty() && link_) {
        Panel next = std::move(queued_.front());
        queued_.pop_front();
        open(next);
    }
}

// The award's name serves twice: as the key that finds the object and as the operation called on
// it. With the default settings "UnlockLevel2" is sent to "SelectMap". An award that is not listed
// only logs a warning.
void DesktopHost::grant(const std::string& award) {
    auto it = config_.awards.find(award);
    if (it == config_.awards.end()) {
        Log::warning("desktop host: no object grants the reward \"" + award + "\" (see \"awards\")");
        return;
    }
    Log::info("desktop host: reward " + award + " on " + it->second);
    // The way a phone's host grants it: a call of the award's name on the object.
    if (inbox_) inbox_->send(it->second, award);
}

// Null when the settings cannot be read, with the reason in error. The shared pointer is required,
// because calls from other threads take a weak reference to the host.
std::shared_ptr<DesktopHost> makeDesktopHost(const std::filesystem::path& configFile, std::string* error) {
    auto config = loadDesktopHostConfig(configFile, error);
    if (!config) return nullptr;
    return std::make_shared<DesktopHost>(std::move(*config));
}

// Makes the panel's component type known to the registry, and with it the fields and operations it
// describes.
void addDesktopHostTypes(rd::TypeRegistry& types) { types.add<DesktopAdOverlay>(); }

}  // namespace hosts
