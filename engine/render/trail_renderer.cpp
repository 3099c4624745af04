/*
 * Lays points along a moving object's path and drops them as they age. Enabling the trail joins it
 * to the render service, whose animate calls advance with the clock's time; disabling takes it
 * out. Points are kept oldest first, so expiry works from the front and new points go on the back.
 */
#include <glm/gtx/norm.hpp>

#include "engine/render/render_service.h"

namespace rd {

void TrailRenderer::describe(Describe<TrailRenderer>& d) {
    d.field("time", &TrailRenderer::time);
    d.field("minVertexDistance", &TrailRenderer::minVertexDistance);
    d.field("width", &TrailRenderer::width);
    d.field("color", &TrailRenderer::color);
    d.field("material", &TrailRenderer::material);
    d.field("emitting", &TrailRenderer::emitting);
    d.op("Clear", &TrailRenderer::clear);
}

TrailRenderer::TrailRenderer() {
    if (Engine* e = Engine::currentOrNull()) e->service<RenderService>();
}

void TrailRenderer::advance(double now) {
    // Stops at the first point still young enough: at now = 1.0 with time = 0.5, births 0.25 and
    // 0.5 go and 0.75 stays.
    size_t expired = 0;
    while (expired < points_.size() && now - points_[expired].birth >= time) ++expired;
    points_.erase(points_.begin(), points_.begin() + static_cast<long>(expired));
    // Comes after the expiry, so a trail that no longer emits still fades away.
    if (!emitting) return;
    const glm::vec3 here = transform().position();
    // The empty test guards back(); squared distances spare a square root.
    if (points_.empty() ||
        glm::distance2(points_.back().position, here) >= minVertexDistance * minVertexDistance)
        points_.push_back({here, now});
}

void TrailRenderer::onEnable() { object().engine().service<RenderService>().add(*this); }
void TrailRenderer::onDisable() { object().engine().service<RenderService>().remove(*this); }

}  // namespace rd
