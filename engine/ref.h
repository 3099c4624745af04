#pragma once
// Weak handles: a reference kept across frames to a scene object or component reads as none
// once the target is destroyed, so nothing dangles.
//
// Liveness is a generation in one process-wide table of slots: a target owns a slot while it
// lives, a handle keeps the slot and the generation it saw, and freeing the slot moves the
// generation on. Checking a handle reads one word of a small contiguous table, not a separate
// heap block per target, and copying a handle touches nothing shared. Scene objects and
// components live on the engine's thread, and so does the table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace rd {

/// Thrown by required lookups and checked accesses: names what was missing. The engine catches
/// it around every hook, routine step, message handler and UI callback and logs it.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
// Never freed: targets may still die during static destruction. Slot 0 is never handed out.
struct AliveTable {
    std::uint32_t* generations = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint32_t* freeSlots = nullptr;
    std::uint32_t freeCount = 0;
    std::uint32_t freeCapacity = 0;
};
inline AliveTable aliveTable;

inline void growAliveArray(std::uint32_t*& data, std::uint32_t used, std::uint32_t& capacity) {
    std::uint32_t next = capacity ? capacity * 2 : 1024;
    auto* grown = new std::uint32_t[next];
    for (std::uint32_t i = 0; i < used; ++i) grown[i] = data[i];
    delete[] data;
    data = grown;
    capacity = next;
}
}  // namespace detail

/// What a handle keeps of a target: its slot and the generation the slot had.
struct AliveWatch {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    bool alive() const { return slot != 0 && detail::aliveTable.generations[slot] == generation; }
    bool operator==(const AliveWatch&) const = default;
};

/// The liveness token every object and component owns; handles watch it. Move-only: the one
/// owner ends it (reset or destruction) and every handle then reads as none.
class AliveToken {
public:
    AliveToken() = default;
    static AliveToken make() {
        auto& t = detail::aliveTable;
        AliveToken token;
        if (t.freeCount > 0) {
            token.watch_.slot = t.freeSlots[--t.freeCount];
        } else {
            if (t.capacity == 0) {
                detail::growAliveArray(t.generations, 0, t.capacity);
                t.generations[0] = 0;
                t.size = 1;
            }
            if (t.size == t.capacity) detail::growAliveArray(t.generations, t.size, t.capacity);
            token.watch_.slot = t.size;
            t.generations[t.size++] = 0;
        }
        token.watch_.generation = t.generations[token.watch_.slot];
        return token;
    }
    AliveToken(AliveToken&& o) noexcept : watch_(std::exchange(o.watch_, AliveWatch{})) {}
    AliveToken& operator=(AliveToken&& o) noexcept {
        if (this != &o) {
            reset();
            watch_ = std::exchange(o.watch_, AliveWatch{});
        }
        return *this;
    }
    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;
    ~AliveToken() { reset(); }

    void reset() {
        if (watch_.slot == 0) return;
        auto& t = detail::aliveTable;
        // A slot whose generation would wrap is retired, so an old handle can never match again.
        if (++t.generations[watch_.slot] != UINT32_MAX) {
            if (t.freeCount == t.freeCapacity)
                detail::growAliveArray(t.freeSlots, t.freeCount, t.freeCapacity);
            t.freeSlots[t.freeCount++] = watch_.slot;
        }
        watch_ = {};
    }
    explicit operator bool() const { return watch_.slot != 0; }
    const AliveWatch& watch() const { return watch_; }

private:
    AliveWatch watch_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    /// T must provide `const AliveToken& aliveToken() const`.
    Ref(T* target) {
        if (target && target->aliveToken()) {
            ptr_ = target;
            watch_ = target->aliveToken().watch();
        }
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : ptr_(other.get()) {
        if (ptr_) watch_ = other.watch();
    }

    /// The target, or nullptr once it is destroyed (or when never set).
    T* get() const { return ptr_ && watch_.alive() ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    /// Checked access: throws SetupError when the target is none.
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }
    T* checked(const char* what = nullptr) const {
        T* p = get();
        if (!p) throw SetupError(std::string(what ? what : "reference") + " is none");
        return p;
    }
    void reset() {
        ptr_ = nullptr;
        watch_ = {};
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    const AliveWatch& watch() const { return watch_; }

private:
    T* ptr_ = nullptr;
    AliveWatch watch_;
};

}  // namespace rd
