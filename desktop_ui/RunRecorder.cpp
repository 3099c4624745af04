/*
 * Counts a run frame by frame and writes it out once. Hits and kills arrive through a callback,
 * while shots, level and the player's health are polled in the frame hook. Both paths stop as soon
 * as `recorded` is set, which happens on death or, failing that, on destruction.
 */
#include "desktop_ui/RunRecorder.h"

#include <algorithm>
#include <ctime>

#include "desktop_ui/CombatEvents.h"
#include "desktop_ui/RunHistory.h"
#include "enemies/SpawEnemy.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "engine/timing.h"

namespace desktop_ui {

namespace {

/// A class-wide number the game describes ("SpawEnemy.score"); `fallback` when there is none.
int staticInt(rd::Engine& engine, std::string_view name, int fallback) {
    // A name that cannot be dumped throws, and that ends in the fallback just as a non-integer
    // value does.
    try {
        rd::json v = rd::dumpStatic(engine, name);
        if (v.is_number_integer()) return v.get<int>();
    } catch (const std::exception&) {
    }
    return fallback;
}

}  // namespace

void RunRecorder::describe(rd::Describe<RunRecorder>& d) {
    d.field("map", &RunRecorder::map)
        .field("shots", &RunRecorder::shots)
        .field("hits", &RunRecorder::hits)
        .field("kills", &RunRecorder::kills)
        .field("level", &RunRecorder::level)
        .field("recorded", &RunRecorder::recorded);
}

void RunRecorder::onCreate() {
    start_ = rd::Time::time();
    if (rd::Scene* s = object().scene(); s && map.empty()) map = s->name();
    // The callback captures `this`, so the subscription must be dropped in onDestroy before the
    // object goes away.
    subscription_ = object().engine().service<CombatEvents>().onHit([this](const HitEvent& e) {
        if (recorded) return;
        ++hits;
        if (e.kill) {
            ++kills;
            ++killsByKind_[e.kind];
        }
    });
}

void RunRecorder::onFrame() {
    if (recorded) return;
    auto& engine = object().engine();
    engine.service<CombatEvents>().watch();
    // A shot is an id absent from the previous frame's list: {4, 7} followed by {7, 9} adds one,
    // for 9. Both lists must stay sorted for the binary search.
    bulletsNow_.clear();
    for (rd::SceneObject* b : engine.findAllWithTag("Bullet")) bulletsNow_.push_back(b->instanceId());
    std::sort(bulletsNow_.begin(), bulletsNow_.end());
    bulletsNow_.erase(std::unique(bulletsNow_.begin(), bulletsNow_.end()), bulletsNow_.end());
    for (int id : bulletsNow_)
        if (!std::binary_search(bulletsInPlay_.begin(), bulletsInPlay_.end(), id)) ++shots;
    std::swap(bulletsInPlay_, bulletsNow_);
    // The current level is also the fallback, so a failed read changes nothing and the recorded
    // level never drops.
    level = std::max(level, staticInt(engine, "SpawEnemy.level", level));
    // Game over: the player's health has run out.
    if (rd::SceneObject* player = engine.findWithTag("Player")) {
        rd::Component* c = controller_.get();
        // The search runs again when the player object is replaced, and `hpField_` is cleared with
        // it so that it never outlives the component it was found for.
        if (!c || &c->object() != player) {
            c = nullptr;
            hpField_ = nullptr;
            for (const auto& k : player->components())
                if (k && k->classInfo().name == "CNController") {
                    c = k.get();
                    hpField_ = c->classInfo().field("hp");
                    break;
                }
            controller_ = rd::Ref<rd::Component>(c);
        }
        if (c && hpField_) {
            rd::json v = hpField_->save(static_cast<const rd::Component*>(c), rd::SaveContext{});
            if (v.is_number_integer() && v.get<int>() <= 0) record("gameover");
        }
    }
}

void RunRecorder::onDestroy() {
    if (!recorded) record("left");
    if (auto* events = object().engine().findService<CombatEvents>()) events->unsubscribe(subscription_);
}

void RunRecorder::record(const char* end) {
    // Set before the write, so a failing append is logged once instead of being retried every
    // frame.
    recorded = true;
    auto& engine = object().engine();
    RunRecord r;
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    r.date = stamp;
    r.map = map;
    r.duration = std::max(0.0, static_cast<double>(rd::Time::time()) - start_);
    r.kills = killsByKind_;
    r.shots = shots;
    r.hits = hits;
    r.level = level;
    // The fallback here is the C++ static itself.
    r.score = staticInt(engine, "SpawEnemy.score", SpawEnemy::score);
    r.end = end;
    RunHistory history(engine.dataDir());
    // An empty string from append means success.
    if (std::string e = history.append(r); !e.empty()) {
        rd::Log::warning("run history: " + e);
        return;
    }
    rd::Log::info("run history: " + r.map + ", " + r.end + ", score " + std::to_string(r.score) + ", " +
                  std::to_string(r.totalKills()) + " kills, " + std::to_string(r.hits) + "/" +
                  std::to_string(r.shots) + " hits");
}

}  // namespace desktop_ui
