#pragma once
// The render service: the screen size, and the particle systems and trails it advances in the
// animation phase (after audio). The drawing backend reads the components directly.
#include <vector>

#include "engine/engine.h"
#include "engine/render.h"

namespace rd {

class RenderService : public EngineService {
public:
    explicit RenderService(Engine& engine);

    /// The screen (or window) size in pixels that cameras project to: the one Screen of the
    /// engine, which the UI reads too (1280×720 until set; sizes below 1 are taken as 1).
    void setScreenSize(int width, int height);
    int screenWidth() const;
    int screenHeight() const;

    /// Particle systems and trails join while active and enabled (their onEnable/onDisable).
    void add(ParticleSystem& p) { particles_.emplace_back(&p); }
    void remove(ParticleSystem& p);
    void add(TrailRenderer& t) { trails_.emplace_back(&t); }
    void remove(TrailRenderer& t);

    void animate(float dt) override;
    int order() const override { return 40; }

private:
    Engine& engine_;
    std::vector<Ref<ParticleSystem>> particles_;
    std::vector<Ref<TrailRenderer>> trails_;
};

}  // namespace rd
