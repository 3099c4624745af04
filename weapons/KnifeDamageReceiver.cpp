#include "weapons/KnifeDamageReceiver.h"

#include <cmath>
#include <limits>

void KnifeDamageReceiver::describe(rd::Describe<KnifeDamageReceiver>& d) {
    d.op("ApplyDamage", &KnifeDamageReceiver::ApplyDamage);
}

void KnifeDamageReceiver::ApplyDamage(const rd::Value& amount) {
    if (amount.kind() != rd::ValueKind::Float) return;
    float f = amount.asFloat();
    if (!std::isfinite(f)) return;
    // Truncated toward zero, kept inside the integer range.
    constexpr float top = 2147483520.0f;  // the largest float below 2^31
    f = std::fmax(-top, std::fmin(top, f));
    sendMessage("damage", static_cast<std::int32_t>(f));
}
