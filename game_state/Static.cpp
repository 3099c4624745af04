/*
 * Publishes the static fields by name, so that one can be looked up by text, as the tests do with
 * "Static.sensitivity". The values themselves stay plain statics.
 */
#include "game_state/Static.h"

void Static::describe(rd::Describe<Static>& d) {
    d.staticField("sensitivity", &Static::sensitivity)
        .staticField("hasM4a1", &Static::hasM4a1)
        .staticField("hasAka47", &Static::hasAka47)
        .staticField("level", &Static::level)
        .staticField("mapCurrent", &Static::mapCurrent)
        .staticField("numTerroristKilled", &Static::numTerroristKilled)
        .staticField("numTerrorOnMap", &Static::numTerrorOnMap)
        .staticField("canChangeWP", &Static::canChangeWP)
        .staticField("sceneName", &Static::sceneName);
}
