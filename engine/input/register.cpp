/*
 * Registers the TouchControls type with the engine and the screen and safeArea sections with the
 * scenario steps, each only if the registration carries that target.
 */
#include "engine/input.h"

#include "engine/engine.h"
#include "engine/scenario_steps.h"

namespace rd {

namespace {
void validateScreen(const json& v) {
    // The order of the tests matters: shape and type are checked before get reads the numbers. A
    // fractional value is refused even if it is whole, such as 1280.0.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer() ||
        v[0].get<int>() < 1 || v[1].get<int>() < 1)
        throw DataError("expected [width, height] in pixels");
}

void validateSafeArea(const json& v) {
    if (!v.is_array() || v.size() != 4) throw DataError("expected [x, y, width, height] in pixels");
    // Unlike the screen size, fractions and negative numbers are accepted here.
    for (auto& n : v)
        if (!n.is_number()) throw DataError("expected [x, y, width, height] in pixels");
}
}  // namespace

void registerInput(const Registration& r) {
    if (r.engine) r.engine->types().add<TouchControls>();
    if (r.steps) {
        // The screen a headless run lays its UI out on.
        r.steps->addSection(
            "screen",
            {validateScreen, [](const json& v, ScenarioOutput&) { Screen::setSize(v[0], v[1]); }, nullptr});
        // The conversions to float rely on validateSafeArea having accepted four numbers.
        r.steps->addSection("safeArea", {validateSafeArea,
                                         [](const json& v, ScenarioOutput&) {
                                             Screen::setSafeArea({v[0].get<float>(), v[1].get<float>(),
                                                                  v[2].get<float>(), v[3].get<float>()});
                                         },
                                         nullptr});
    }
}

}  // namespace rd
