/*
 * Holds the enabled particle systems and trails and advances them once per animate call, particles
 * first. Particles get the frame's dt, while trails get the clock's absolute time, because their
 * points store a time of birth. The screen size calls go straight to the shared Screen and keep
 * nothing here.
 */
#include "engine/render/render_service.h"

#include "engine/input.h"

#include <algorithm>

namespace rd {

RenderService::RenderService(Engine& engine) : engine_(engine) { registerRenderAssets(engine.assets()); }

void RenderService::setScreenSize(int width, int height) { Screen::setSize(width, height); }
int RenderService::screenWidth() const { return Screen::width(); }
int RenderService::screenHeight() const { return Screen::height(); }

template <class T>
static void removeFrom(std::vector<Ref<T>>& list, T& item) {
    // Matches by address and erases the first hit, keeping the rest in order; an item that isn't
    // listed is ignored.
    auto it = std::find_if(list.begin(), list.end(), [&](const Ref<T>& r) { return r.get() == &item; });
    if (it != list.end()) list.erase(it);
}

void RenderService::remove(ParticleSystem& p) { removeFrom(particles_, p); }
void RenderService::remove(TrailRenderer& t) { removeFrom(trails_, t); }

// Entries whose Ref gives null are skipped but stay in the list.
void RenderService::animate(float dt) {
    // Neither update calls game code, so the lists cannot change while they are walked.
    for (auto& r : particles_)
        if (ParticleSystem* p = r.get()) p->advance(dt);
    const double now = engine_.clock().time;
    for (auto& r : trails_)
        if (TrailRenderer* t = r.get()) t->advance(now);
}

void registerRenderTypes(TypeRegistry& types) {
    types.add<MeshRenderer>();
    types.add<Light>();
    types.add<Camera>();
    types.add<ParticleSystem>();
    types.add<TrailRenderer>();
}

}  // namespace rd
