// What the engine's own source files share and nobody else sees: the hook lists, the routine
// and delayed-call records, and the one way an error leaving game code is reported.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/engine.h"

namespace rd {

class AddressSet;

struct Engine::HookList {
    std::vector<Component*> items;  // sorted by serial; null entries are removed components
    std::vector<Component*> pendingAdds;
    bool iterating = false;
    bool dirty = false;

    void add(Component* c);
    /// Takes out the given destroyed components in one pass; nulls them while the list is walked.
    void dropDestroyed(const AddressSet& dead);
    void compact();
    void finishIteration();
};

/// A set of addresses, open-addressed in one block: a look-up is a hash and mostly one probe.
class AddressSet {
public:
    void assign(const std::vector<const void*>& items) {
        size_t n = 16;
        while (n < items.size() * 4) n <<= 1;
        slots_.assign(n, nullptr);
        mask_ = n - 1;
        for (const void* p : items) {
            size_t i = slot(p);
            while (slots_[i] && slots_[i] != p) i = (i + 1) & mask_;
            slots_[i] = p;
        }
    }
    bool contains(const void* p) const {
        if (!p || slots_.empty()) return false;
        for (size_t i = slot(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return true;
            if (!slots_[i]) return false;
        }
    }
    /// Empties the set; a big one (a scene unloaded) gives its memory back.
    void clear() {
        if (slots_.capacity() > 4096)
            std::vector<const void*>().swap(slots_);
        else
            slots_.clear();
    }

private:
    size_t slot(const void* p) const {
        auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        return static_cast<size_t>((x * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    std::vector<const void*> slots_;
    size_t mask_ = 0;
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
    /// Everything taken out in this destruction: its components, objects and their transforms.
    /// The lists above are compacted by looking their entries up here, rather than by reading
    /// each entry, which would touch every component of a type to drop a few.
    std::vector<const void*> dead;
    AddressSet deadSet;  // the same, for look-ups, made when the lists are compacted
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
