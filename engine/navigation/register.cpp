#include "engine/navigation.h"

#include "engine/engine.h"
#include "engine/navigation/scene_nav_settings.h"
#include "engine/scenes.h"

namespace rd {

void registerNavigation(const Registration& r) {
    if (r.engine) {
        registerNavigationTypes(r.engine->types());
        // `validate` refuses the navigation settings the run would replace by defaults.
        r.engine->service<SceneSettingsChecks>().add(
            "navigation", [](const Scene& scene, std::vector<std::string>& problems) {
                sceneNavSettings(scene, problems);
            });
    }
    if (r.steps) addNavigationScenarioSteps(*r.steps);
}

}  // namespace rd
