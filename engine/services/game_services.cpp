/*
 * Runs sign-ins and score reports on the backend at once, but holds back their outcomes. Each
 * outcome is queued with the current frame number, and input() delivers it once the frame count
 * has moved on. The signed-in state changes with that delivery too, not when the backend answers.
 */
#include "engine/services.h"

namespace rd {

GameServices::GameServices(Engine& engine)
    : engine_(engine), backend_(std::make_unique<DesktopGameServices>(engine.dataDir())) {}

void GameServices::setBackend(std::unique_ptr<GameServicesBackend> backend) { backend_ = std::move(backend); }

void GameServices::later(std::function<void()> deliver) {
    pending_.push_back({engine_.clock().frameCount, std::move(deliver)});
}

void GameServices::authenticate(ResultCallback done) {
    std::string name, error;
    bool ok = backend_ && backend_->authenticate(name, error);
    if (!backend_) error = "no game services";
    if (!ok) Log::warning("game services: sign-in failed: " + error);
    // State is set before done runs, so the callback already sees the player signed in. A failed
    // attempt leaves an earlier sign-in as it was.
    later([this, ok, name = std::move(name), done = std::move(done)] {
        if (ok) {
            authenticated_ = true;
            userName_ = name;
        }
        if (done) done(ok);
    });
}

void GameServices::reportScore(std::string leaderboard, std::int64_t score, ResultCallback done) {
    std::string error;
    bool ok = false;
    // A report made in the same frame as the first sign-in fails here, since that result is still
    // queued.
    if (!authenticated_)
        error = "the player is not signed in";
    else if (!backend_)
        error = "no game services";
    else
        ok = backend_->reportScore(userName_, leaderboard, score, error);
    if (!ok) Log::warning("game services: score report to \"" + leaderboard + "\" failed: " + error);
    later([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

void GameServices::input() {
    const long now = engine_.clock().frameCount;
    std::vector<Pending> due;
    std::vector<Pending> rest;
    // A result queued in frame 10 stays while the count is 10 and is due at 11. Queue order is
    // kept in both lists.
    for (Pending& p : pending_) (p.frame < now ? due : rest).push_back(std::move(p));
    // Must happen before the callbacks run: what they queue then lands in the new list, not in the
    // one being walked.
    pending_ = std::move(rest);
    // A callback may ask again; that answer waits for a later frame.
    for (Pending& p : due) engine_.guarded(static_cast<SceneObject*>(nullptr), p.deliver);
}

void LocalPlayer::authenticate(ResultCallback done) {
    Engine::current().service<GameServices>().authenticate(std::move(done));
}
bool LocalPlayer::isAuthenticated() { return Engine::current().service<GameServices>().isAuthenticated(); }
std::string LocalPlayer::userName() { return Engine::current().service<GameServices>().userName(); }

void Leaderboard::reportScore(std::string_view id, std::int64_t score, ResultCallback done) {
    Engine::current().service<GameServices>().reportScore(std::string(id), score, std::move(done));
}

}  // namespace rd
