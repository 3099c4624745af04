#pragma once
// Single shared instances. MonoSingleton is for scene components: the instance is found in the
// loaded scenes (never created), by default survives scene loads, and later copies destroy their
// own objects. Singleton is for plain objects created on first use and never released.
#include <fmt/format.h>

#include <memory>

#include "engine/engine.h"
#include "engine/log.h"

template <class T>
class MonoSingleton : public rd::Component {
public:
    using Self = MonoSingleton;
    using DescribedBase = rd::Component;
    static constexpr const char* kTypeName = "MonoSingleton";
    static void describe(rd::Describe<MonoSingleton>& d) { d.field("global", &MonoSingleton::global); }

    bool global = true;

    /// The registered component, else the first active one of type T in the loaded scenes, else
    /// nullptr. Nothing is created.
    static T* Instance() {
        if (!_instance.get()) _instance = rd::Ref<T>(rd::Engine::current().findFirst<T>());
        return _instance.get();
    }

    void onCreate() override {
        rd::Log::warning(fmt::format("{0}[{1}] Awake", T::kTypeName, instanceId()));
        if (global) {
            T* own = object().template getComponent<T>();
            if (_instance.get() && _instance.get() != own) {
                object().engine().destroy(object());
                return;
            }
            object().engine().keepAcrossLoads(object());
            _instance = rd::Ref<T>(own);
        }
        OnStart();
    }

    void onDestroy() override { applicationIsQuitting = true; }

    static inline rd::Ref<T> _instance;
    static inline bool applicationIsQuitting = false;

protected:
    MonoSingleton() = default;
    virtual void OnStart() {}
};

template <class T>
class Singleton {
public:
    Singleton() = default;
    /// The one instance, constructed by the first call.
    static T* Instance() {
        if (!instance) instance = new T();
        return instance;
    }

private:
    static inline T* instance = nullptr;
};
