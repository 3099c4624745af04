#pragma once
// The process-wide record of values that outlive every scene change. Only its static fields
// matter; they take their initial values once, when the process starts, and are never reset.
#include <string>

#include "engine/scene.h"

class Static : public rd::Component {
    RD_COMPONENT(Static)
public:
    static inline float sensitivity = 0.1f;
    static inline bool hasM4a1 = true;
    static inline bool hasAka47 = true;
    static inline int level = 1;
    static inline int mapCurrent = 1;
    static inline int numTerroristKilled = 0;
    static inline int numTerrorOnMap = 8;
    static inline bool canChangeWP = false;
    static inline std::string sceneName = "scene1";
};
