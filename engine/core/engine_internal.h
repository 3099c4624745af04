// What the engine's own source files share and nobody else sees: the hook lists, the routine
// and delayed-call records, and the one way an error leaving game code is reported.
#pragma once

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/engine.h"

namespace rd {

struct Engine::HookList {
    std::vector<Component*> items;  // sorted by serial; null entries are removed components
    std::vector<Component*> pendingAdds;
    bool iterating = false;
    bool dirty = false;

    void add(Component* c);
    /// Takes out every destroyed component in one pass (nulls them while the list is walked).
    void dropDestroyed();
    void compact();
    void finishIteration();
};

/// What destruction has taken out of the world but not yet freed: still readable, so the lists
/// that held it can be compacted in one pass each instead of one search per object.
struct Engine::Graveyard {
    int depth = 0;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<std::unique_ptr<Component>> components;
    std::unordered_set<std::vector<SceneObject*>*> objectLists;  // by name, by tag, scene roots
    std::unordered_set<std::vector<Transform*>*> childLists;
    std::unordered_set<std::vector<Component*>*> typeLists;
    bool hookLists = false;
};

struct Engine::RoutineEntry {
    RoutineId id;
    Routine::Handle handle;
    Component* owner = nullptr;
    Ref<Component> ownerRef;
    int nameId = -1;
    bool running = false;
    bool finished = false;
};

struct Engine::InvokeEntry {
    Ref<Component> owner;
    const OperationInfo* op = nullptr;
    double due = 0;
    long frame = 0;
    bool cancelled = false;
};

inline constexpr HookBit kListedHooks[] = {HookFrame, HookPhysicsStep, HookLateFrame};
inline int hookSlot(HookBit b) {
    switch (b) {
        case HookFrame:
            return 0;
        case HookPhysicsStep:
            return 1;
        case HookLateFrame:
            return 2;
        default:
            return -1;
    }
}

namespace detail {
/// Logs an error that left game code at error level: the object's path, the component's class
/// and, when given, the operation.
void reportError(SceneObject* o, Component* c, std::string_view operation, std::string_view what);

/// Runs fn; anything it throws is reported and goes no further.
template <class F>
void reportErrors(SceneObject* o, Component* c, std::string_view operation, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        reportError(o, c, operation, e.what());
    } catch (...) {
        reportError(o, c, operation, "unknown error");
    }
}
}  // namespace detail

}  // namespace rd
