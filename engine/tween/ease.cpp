/*
 * Maps progress through a cycle to the share of the change to show, as a pure function of curve
 * and time.
 */
#include <algorithm>

#include "engine/tween.h"

namespace rd {

float easeValue(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float s = 1.70158f;  // the usual overshoot: about 10 %
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::Shake:
            if (t < 0.25f) return 4 * t;
            if (t < 0.75f) return 1 - 4 * (t - 0.25f);
            return -1 + 4 * (t - 0.75f);
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InBack:
            return t * t * ((s + 1) * t - s);
        // InBack turned round, 1 - InBack(1 - t): at t = 0.5, u is -0.5 and 0.25 * (-1.35079 +
        // 1.70158) + 1 = 1.0877.
        case Ease::OutBack: {
            float u = t - 1;
            return u * u * ((s + 1) * u + s) + 1;
        }
    }
    // Reached only by a value outside the enumerators, which then eases linearly.
    return t;
}

}  // namespace rd
