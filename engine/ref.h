#pragma once
// Weak handles: a reference kept across frames to a scene object or component reads as none
// once the target is destroyed, so nothing dangles.
#include <memory>
#include <string>

namespace rd {

/// Thrown by required lookups and checked accesses: names what was missing. The engine catches
/// it around every hook, routine step, message handler and UI callback and logs it.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The liveness token every object and component owns; handles watch it.
using AliveToken = std::shared_ptr<const void>;

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    /// T must provide `const AliveToken& aliveToken() const`.
    Ref(T* target) : ptr_(target) {
        if (target) alive_ = target->aliveToken();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : ptr_(other.get()) {
        if (ptr_) alive_ = other.token();
    }

    /// The target, or nullptr once it is destroyed (or when never set).
    T* get() const { return alive_.expired() ? nullptr : ptr_; }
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
        alive_.reset();
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    const std::weak_ptr<const void>& token() const { return alive_; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const void> alive_;
};

}  // namespace rd
