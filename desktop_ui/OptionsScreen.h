#pragma once
// The settings, accessibility and history screens: one panel with three pages, built from code
// under the object that carries this component (a canvas; see templates/OptionsScreen.json) so
// every row follows the same layout. Mouse, touch, keyboard and gamepad reach it as any button
// (the engine's pointer events and button focus). Changes go through OptionsService: applied at
// once and stored. A key row waits for the next key ("press a key", Escape cancels); a key that
// belongs to another action is refused with a message.
//
// Operations for buttons elsewhere (the main menu, the pause panel): open ("settings",
// "accessibility" or "history"), close.
#include <map>
#include <string>

#include "desktop_ui/PlayerOptions.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace desktop_ui {

class OptionsScreen : public rd::Component {
    RD_COMPONENT(OptionsScreen)
public:
    /// The page shown ("" while closed).
    std::string page;
    /// The action waiting for a key ("" when none).
    std::string rebinding;
    /// The last message shown under the page (a refused key, say).
    std::string message;

    void onCreate() override;
    void onFrame() override;

    void open(const std::string& pageName);
    void close();
    /// A setting's button: "lookSensitivity+", "fieldOfView-", "invertLook", "quality", ...
    void adjust(const std::string& what);
    /// Starts waiting for a key for an action.
    void rebind(const std::string& action);
    void resetToDefaults();
    /// Binds the waiting action to a key by its desktop name (what a key press does).
    void pressKey(const std::string& desktopName);

private:
    rd::SceneObject& make(rd::SceneObject& parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos,
                          glm::vec2 size);
    rd::Text& label(rd::SceneObject& parent, const std::string& name, const std::string& text, glm::vec2 pos,
                    glm::vec2 size, int fontSize, rd::TextAnchor align = rd::TextAnchor::MiddleLeft);
    rd::SceneObject& button(rd::SceneObject& parent, const std::string& name, const std::string& text,
                            glm::vec2 pos, glm::vec2 size, const std::string& op, const std::string& arg);
    void build();
    void buildSettings(rd::SceneObject& pageObject);
    void buildAccessibility(rd::SceneObject& pageObject);
    void settingRow(rd::SceneObject& pageObject, float y, const std::string& key, const std::string& title,
                    bool stepper);
    void refresh();
    void refreshHistory();

    rd::Ref<rd::SceneObject> panel_;
    std::map<std::string, rd::Ref<rd::SceneObject>> pages_;
    std::map<std::string, rd::Ref<rd::Text>> values_;
    rd::Ref<rd::Text> message_;
    rd::Ref<rd::SceneObject> chart_;
    rd::Ref<rd::Text> runs_;
    bool built_ = false;
};

}  // namespace desktop_ui
