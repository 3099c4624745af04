#include "engine/render/render_service.h"

namespace rd {

void MeshRenderer::describe(Describe<MeshRenderer>& d) {
    d.field("primitive", &MeshRenderer::primitive);
    d.field("mesh", &MeshRenderer::mesh);
    d.field("color", &MeshRenderer::color);
    d.field("texture", &MeshRenderer::texture);
    d.field("material", &MeshRenderer::material);
}

MeshRenderer::MeshRenderer() {
    // Scene data loads the mesh and texture fields right after construction: their loaders
    // must exist by then.
    if (Engine* e = Engine::currentOrNull()) e->service<RenderService>();
}

namespace {
// The last frame a view was drawn, per engine.
struct DrawnViews : EngineService {
    explicit DrawnViews(Engine&) {}
    long frame = -1;
};
}  // namespace

void noteViewDrawn(Engine& engine) { engine.service<DrawnViews>().frame = engine.clock().frameCount; }

// Asked by every culling player each frame: made on first use, as a missing service is the
// slow look-up.
long lastViewDrawnFrame(Engine& engine) { return engine.service<DrawnViews>().frame; }

void Light::describe(Describe<Light>& d) {
    d.field("lightType", &Light::type);  // "type" names the component in data
    d.field("color", &Light::color);
    d.field("intensity", &Light::intensity);
    d.field("range", &Light::range);
    d.field("spotAngle", &Light::spotAngle);
}

}  // namespace rd
