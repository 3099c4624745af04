#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/render_service.h"

namespace rd {

namespace {
// Points on the camera's plane would divide by zero; they are taken as just in front of it.
constexpr float kMinDepth = 1e-6f;
}  // namespace

void Camera::describe(Describe<Camera>& d) {
    d.field("fieldOfView", &Camera::fieldOfView);
    d.field("nearClipPlane", &Camera::nearClipPlane);
    d.field("farClipPlane", &Camera::farClipPlane);
    d.field("backgroundColor", &Camera::backgroundColor);
}

Camera::Camera() {
    if (Engine* e = Engine::currentOrNull()) e->service<RenderService>();
}

RenderService& Camera::service() const { return object().engine().service<RenderService>(); }

Camera* Camera::main() {
    // Asked every frame by every health bar: the first tagged object nearly always has the
    // camera, so look there before listing them all.
    Engine& engine = Engine::current();
    if (SceneObject* first = engine.findWithTag("MainCamera"))
        if (Camera* c = first->getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    for (SceneObject* o : engine.findAllWithTag("MainCamera"))
        for (Camera* c : o->getComponents<Camera>())
            if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

int Camera::pixelWidth() const { return service().screenWidth(); }
int Camera::pixelHeight() const { return service().screenHeight(); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const Transform& t = transform();
    const glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    const float depth = local.z;
    const float w = std::abs(depth) < kMinDepth ? kMinDepth : depth;
    const float tanHalf = std::tan(glm::radians(fieldOfView) / 2);
    // The screen's size read once: each read looks the render service up.
    const RenderService& s = service();
    const float width = static_cast<float>(s.screenWidth());
    const float height = static_cast<float>(s.screenHeight());
    const float ndcX = local.x / (w * tanHalf * (width / height));
    const float ndcY = local.y / (w * tanHalf);
    return {(ndcX + 1) / 2 * width, (ndcY + 1) / 2 * height, depth};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& screen) const {
    const float tanHalf = std::tan(glm::radians(fieldOfView) / 2);
    const float ndcX = screen.x / static_cast<float>(pixelWidth()) * 2 - 1;
    const float ndcY = screen.y / static_cast<float>(pixelHeight()) * 2 - 1;
    const glm::vec3 local(ndcX * screen.z * tanHalf * aspect(), ndcY * screen.z * tanHalf, screen.z);
    const Transform& t = transform();
    return t.position() + t.rotation() * local;
}

glm::mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Our cameras look along +z; drawing conventions look down -z: mirror z after the inverse.
    const glm::mat4 inv =
        glm::mat4_cast(glm::inverse(t.rotation())) * glm::translate(glm::mat4(1), -t.position());
    return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * inv;
}

glm::mat4 Camera::projectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

}  // namespace rd
