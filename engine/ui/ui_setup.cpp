/*
 * Registers the UI's component types with a type registry, where loading a bound call looks up the
 * component names given in scene data.
 */
#include "engine/ui/ui_setup.h"

#include "engine/input.h"
#include "engine/ui.h"

namespace rd {

void addUiTypes(TypeRegistry& types) {
    types.add<RectTransform>();
    types.add<Canvas>();
    types.add<CanvasScaler>();
    types.add<Graphic>();
    types.add<Text>();
    types.add<Image>();
    types.add<Button>();
    types.add<PointerTrigger>();
    types.add<ScrollRect>();
    types.add<SafeAreaFitter>();
    types.add<VideoPlayer>();
}

}  // namespace rd
