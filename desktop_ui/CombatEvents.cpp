#include "desktop_ui/CombatEvents.h"

#include <algorithm>

#include "desktop_ui/HitListener.h"
#include "desktop_ui/HurtListener.h"
#include "engine/json.h"

namespace desktop_ui {

int CombatEvents::onHit(HitHandler h) {
    hit_.emplace_back(next_, std::move(h));
    return next_++;
}

int CombatEvents::onHurt(HurtHandler h) {
    hurt_.emplace_back(next_, std::move(h));
    return next_++;
}

void CombatEvents::unsubscribe(int id) {
    std::erase_if(hit_, [id](const auto& p) { return p.first == id; });
    std::erase_if(hurt_, [id](const auto& p) { return p.first == id; });
}

void CombatEvents::hit(const HitEvent& e) {
    auto handlers = hit_;  // a handler may unsubscribe
    for (auto& [id, h] : handlers) h(e);
}

void CombatEvents::hurt(const HurtEvent& e) {
    auto handlers = hurt_;
    for (auto& [id, h] : handlers) h(e);
}

namespace {

/// True when the object carries a T. A listener is added after an object's own parts, so it is
/// looked for from the last component back: one component read per enemy instead of all of them.
/// (A listener being destroyed counts until the frame's end takes it off; nothing destroys one
/// but its object.)
template <class T>
bool hasLive(const rd::SceneObject& o) {
    const rd::ClassInfo& type = rd::classInfoOf<T>();
    const auto& cs = o.components();
    for (auto it = cs.rbegin(); it != cs.rend(); ++it)
        if (*it && (*it)->aliveToken() && (*it)->classInfo().isA(type)) return true;
    return false;
}

}  // namespace

void CombatEvents::watch() {
    const long frame = engine_.clock().frameCount;
    // Pooled enemies come into play at any time; a look every few frames finds them before they
    // are near enough to be hit.
    if (frame - lastWatch_ < 5 && frame >= lastWatch_) return;
    lastWatch_ = frame;
    // The enemies come in the same order at every look, so the entry is nearly always the next.
    listenedNext_.clear();
    size_t hint = 0;
    for (rd::SceneObject* o : engine_.findAllWithTag("Enemy")) {
        const int id = o->instanceId();
        bool known = false;
        for (size_t k = 0, n = listened_.size(); k < n; ++k) {
            const size_t i = hint + k < n ? hint + k : hint + k - n;
            if (listened_[i].id == id) {
                known = listened_[i].componentsVersion == o->componentsVersion();
                hint = i + 1;
                break;
            }
        }
        if (!known && !hasLive<HitListener>(*o)) o->addComponent<HitListener>();
        listenedNext_.push_back({id, o->componentsVersion()});
    }
    listened_.swap(listenedNext_);
    for (rd::SceneObject* o : engine_.findAllWithTag("Player"))
        if (!hasLive<HurtListener>(*o)) o->addComponent<HurtListener>();
}

std::string enemyKind(const rd::SceneObject& object) {
    for (const auto& c : object.components()) {
        if (!c) continue;
        for (const rd::ClassInfo* ci = &c->classInfo(); ci; ci = ci->base) {
            if (ci->name == "AIZombie") return "zombie";
            if (ci->name == "AITerroist") return "terrorist";
            if (ci->name == "ShootingTarget") return "target";
        }
    }
    return object.name();
}

bool describedHealth(const rd::SceneObject& object, int& out) {
    rd::SaveContext ctx;
    for (const auto& c : object.components()) {
        if (!c) continue;
        for (const char* name : {"hhp", "health"})
            if (const rd::FieldInfo* f = c->classInfo().field(name); f && f->type == "int") {
                rd::json v = f->save(static_cast<const rd::Component*>(c.get()), ctx);
                if (v.is_number_integer()) {
                    out = v.get<int>();
                    return true;
                }
            }
    }
    return false;
}

}  // namespace desktop_ui
