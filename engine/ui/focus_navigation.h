#pragma once
// Keyboard and gamepad focus of buttons (see UiFocus in engine/ui.h).
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

namespace rd {

class FocusNavigation : public EngineService {
public:
    explicit FocusNavigation(Engine& engine);
    ~FocusNavigation() override;

    SceneObject* focused() const { return focus_.get(); }
    void setFocus(SceneObject* button);
    /// Reads this frame's arrow and Return keys (once per frame).
    void processKeys();

private:
    bool rigActive() const;
    bool focusable(const Button& b) const;
    std::vector<Button*> candidates() const;
    void move(glm::vec2 dir);
    void deliver(SceneObject& target, PointerEventKind kind);

    Engine& engine_;
    int listener_ = 0;
    long seenFrame_ = -1;
    Ref<SceneObject> focus_;
};

}  // namespace rd
