#pragma once
// Recolours a button's text labels and images by the pointer's (or the keyboard focus's) state:
// normal, hovered, pressed, and disabled while the button on its object is not interactable.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene.h"
#include "engine/ui.h"

class ChangeTextColor : public rd::Component, public rd::PointerHandler {
    RD_COMPONENT(ChangeTextColor)
public:
    enum class State { Normal, Hovered, Pressed, Disabled };

    /// The labels and images recoloured; left empty, those on its object and below it.
    std::vector<rd::Ref<rd::Text>> texts;
    std::vector<rd::Ref<rd::Image>> images;
    glm::vec4 textNormal{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 textHovered{1.0f, 0.92f, 0.7f, 1.0f};
    glm::vec4 textPressed{0.8f, 0.8f, 0.8f, 1.0f};
    glm::vec4 textDisabled{1.0f, 1.0f, 1.0f, 0.4f};
    glm::vec4 imageNormal{0.16f, 0.2f, 0.26f, 0.9f};
    glm::vec4 imageHovered{0.27f, 0.33f, 0.42f, 0.95f};
    glm::vec4 imagePressed{0.09f, 0.11f, 0.15f, 0.95f};
    glm::vec4 imageDisabled{0.16f, 0.2f, 0.26f, 0.36f};

    State state() const { return state_; }

    bool takesPointer(rd::PointerEventKind kind) const override;
    void pointerEvent(rd::PointerEventKind kind, const rd::PointerEvent& event) override;
    void onCreate() override;
    void onDisable() override;
    void onLateFrame() override;

private:
    void apply();
    int hovers_ = 0;
    int presses_ = 0;
    State state_ = State::Normal;
    bool applied_ = false;
};
RD_ENUM_NAMES(ChangeTextColor::State, {ChangeTextColor::State::Normal, "Normal"},
              {ChangeTextColor::State::Hovered, "Hovered"}, {ChangeTextColor::State::Pressed, "Pressed"},
              {ChangeTextColor::State::Disabled, "Disabled"})
