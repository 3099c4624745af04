#pragma once
// The one root object: owns the loaded scenes and their objects, the clocks, the virtual input,
// the log, the random generator, the type registry, the asset cache, and the services (physics
// world, navigation, audio, host link, ...) that other engine kinds attach. The app or a test
// fixture creates it; while it lives it is the current engine that the façades reach.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "engine/scene.h"

namespace spdlog {
class logger;
}

namespace rd {

/// Hashes text keys so that maps keyed by std::string are searched by std::string_view.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

/// A scene: a named set of root objects. The engine keeps several loaded at once (the active
/// one, the survivors of scene loads) and a hidden one of template prototypes.
class Scene {
public:
    enum class Kind { Normal, Survivors, Prototypes };
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::string& path() const { return path_; }
    Kind kind() const { return kind_; }
    bool isLoaded() const { return loaded_; }
    /// Scene settings from its file (such as the navigation mesh's).
    const json& settings() const;
    void setSettings(json s);
    /// Root objects in creation order (destroyed ones excluded).
    std::vector<SceneObject*> roots() const;
    int handle() const { return handle_; }

private:
    friend class Engine;
    friend class Transform;
    std::string name_;
    std::string path_;
    int buildIndex_ = -1;
    int handle_ = 0;
    Kind kind_ = Kind::Normal;
    bool loaded_ = true;
    std::vector<SceneObject*> roots_;
    std::shared_ptr<const json> settings_;  // none: an empty object
};

/// The engine's clocks, advanced once per frame.
struct Clock {
    long frameCount = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    double time = 0;
    double unscaledTime = 0;
    float timeScale = 1;
    float fixedStep = 0.02f;
    int maxStepsPerFrame = 8;
    double physicsAccumulator = 0;
    bool inPhysicsStep = false;
    float frameDeltaTime = 0;  // the scaled frame time, restored after physics steps
};

/// The logger of one engine: standard error (unless muted) and any number of sinks.
class EngineLogger {
public:
    EngineLogger();
    ~EngineLogger();
    void write(LogLevel level, std::string_view text);
    int addSink(LogSink sink);
    void removeSink(int id);
    /// Headless scenario runs keep standard output clean and may mute standard error.
    void setStderr(bool on) { toStderr_ = on; }

private:
    std::shared_ptr<spdlog::logger> stderr_;
    std::vector<std::pair<int, LogSink>> sinks_;
    int nextSink_ = 1;
    bool toStderr_ = true;
};

/// A part of the engine that joins the frame (physics world, animation, audio, UI events...).
/// Created on first use through Engine::service<S>(); destroyed with the engine, in reverse.
class EngineService {
public:
    virtual ~EngineService() = default;
    /// Phase 1, after the frame counter advanced; lower order runs first.
    virtual void input() {}
    /// Phase 3, once per fixed step, after the components' onPhysicsStep.
    virtual void physicsStep(float /*step*/) {}
    /// Phase 6 (animation, agents, audio, particles, trails, tweens), lower order first.
    virtual void animate(float /*dt*/) {}
    /// Phase 8, before deferred destruction.
    virtual void endOfFrame() {}
    /// Phase 9.
    virtual void draw() {}
    /// A scene object is about to be destroyed (its components are still there).
    virtual void objectDestroyed(SceneObject&) {}
    /// Order within a phase; lower first.
    virtual int order() const { return 0; }
};

/// Component classes by the names scene data uses.
class TypeRegistry {
public:
    template <class T>
    void add() {
        add(classInfoOf<T>());
    }
    void add(const ClassInfo& info);
    const ClassInfo* find(std::string_view name) const;
    std::vector<const ClassInfo*> all() const;

private:
    std::map<std::string, const ClassInfo*, std::less<>> types_;
};

/// Loaded assets by type and path; loaders are registered per asset type by the engine kinds.
class AssetCache {
public:
    using Loader =
        std::function<std::shared_ptr<void>(const std::filesystem::path& file, std::string_view path)>;
    template <class A>
    void registerLoader(std::function<std::shared_ptr<A>(const std::filesystem::path&, std::string_view)> f) {
        loaders_[typeid(A)] = [f](const std::filesystem::path& file, std::string_view p) {
            return std::static_pointer_cast<void>(f(file, p));
        };
    }
    /// The asset at a path under the assets folder, loaded once; nullptr when missing or when
    /// no loader handles the type (errors are logged).
    std::shared_ptr<void> load(std::string_view path, const std::type_info& type);
    template <class A>
    std::shared_ptr<A> load(std::string_view path) {
        return std::static_pointer_cast<A>(load(path, typeid(A)));
    }
    /// Inserts an asset made in code (tests, generated assets).
    template <class A>
    void put(std::string path, std::shared_ptr<A> asset) {
        cache_[{std::type_index(typeid(A)), std::move(path)}] = std::move(asset);
    }
    const std::filesystem::path& root() const { return root_; }
    void setRoot(std::filesystem::path root) { root_ = std::move(root); }

private:
    std::filesystem::path root_;
    std::unordered_map<std::type_index, Loader> loaders_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache_;
};

struct EngineConfig {
    std::uint64_t seed = 1;
    /// Folder of project data; empty: $REDOUBT_ASSETS, else ./assets, else beside the binary.
    std::filesystem::path assetsDir;
    /// The user's data folder (settings, caches); empty: the platform default.
    std::filesystem::path dataDir;
    bool logToStderr = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The installed engine; throws SetupError when none is.
    static Engine& current();
    static Engine* currentOrNull();

    const EngineConfig& config() const { return config_; }
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    EngineLogger& logger() { return *logger_; }
    std::mt19937_64& rng() { return rng_; }
    TypeRegistry& types() { return types_; }
    AssetCache& assets() { return assets_; }
    const std::filesystem::path& dataDir() const { return config_.dataDir; }

    // ---- services ----
    template <class S>
    S& service() {
        const size_t slot = serviceSlot<S>();
        if (slot < serviceBySlot_.size() && serviceBySlot_[slot])
            return static_cast<S&>(*serviceBySlot_[slot]);
        auto it = services_.find(typeid(S));
        if (it != services_.end()) {
            rememberService(slot, it->second.get());
            return static_cast<S&>(*it->second);
        }
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        addService(typeid(S), std::move(s));
        rememberService(slot, &ref);
        return ref;
    }
    template <class S>
    S* findService() const {
        const size_t slot = serviceSlot<S>();
        if (slot < serviceBySlot_.size() && serviceBySlot_[slot])
            return static_cast<S*>(serviceBySlot_[slot]);
        auto it = services_.find(typeid(S));
        if (it == services_.end()) return nullptr;
        rememberService(slot, it->second.get());
        return static_cast<S*>(it->second.get());
    }

    // ---- scenes ----
    /// Creates an empty loaded scene; the first one created becomes active.
    Scene& createScene(std::string name, int buildIndex = -1, std::string path = {});
    Scene* activeScene() const { return activeScene_; }
    void setActiveScene(Scene& scene);
    /// Scenes in load order (survivors and prototypes excluded).
    std::vector<Scene*> loadedScenes() const;
    /// Destroys every object of the scene at once (onDisable, onDestroy) and drops it.
    void unloadScene(Scene& scene);
    /// The hidden scene of template prototypes (never active in the hierarchy).
    Scene& prototypes();

    // ---- objects ----
    /// A new active root object in the active scene, or under a parent.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    /// A new root object in a given scene.
    SceneObject& createObjectIn(Scene& scene, std::string name);
    /// Copies a tree with its component field values; references inside the tree point to the
    /// copies. Hooks of an active copy run before this returns.
    SceneObject& instantiate(const SceneObject& source);
    SceneObject& instantiate(const SceneObject& source, const glm::vec3& position, const glm::quat& rotation);
    SceneObject& instantiate(const SceneObject& source, Transform* parent, bool keepWorld = false);
    /// Destroys at the end of this frame, or after a delay in scaled seconds.
    void destroy(SceneObject& object, float delay = 0);
    void destroy(Component& component);
    /// Moves a root object (or the root of its tree) into the survivors of scene loads.
    void keepAcrossLoads(SceneObject& object);

    /// An active object by name, or by path ("Canvas/SimPanel/HP"); nullptr when none.
    SceneObject* find(std::string_view nameOrPath) const;
    /// First root object of the loaded scenes with that name (active or not), then the child path.
    SceneObject* findByPath(std::string_view path) const;
    /// Active objects with the tag, in creation order.
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    SceneObject& requireWithTag(std::string_view tag) const;
    SceneObject& require(std::string_view nameOrPath) const;
    /// First component of a class (or a derived one) on an active object, enabled or not, in
    /// creation order; components being destroyed are skipped.
    Component* findFirst(const ClassInfo& type) const;
    template <class T>
    T* findFirst() const {
        return static_cast<T*>(findFirst(classInfoOf<T>()));
    }
    /// Every live component of a class in creation order, active or not.
    std::vector<Component*> allOfType(const ClassInfo& type) const;
    /// The same, only those made after instance id `afterId`: with lastInstanceId() kept from
    /// an earlier look, what was added since, without walking the scene.
    std::vector<Component*> allOfTypeSince(const ClassInfo& type, int afterId) const;
    /// The highest instance id given to an object or component so far (0: none yet).
    int lastInstanceId() const { return nextId_ - 1; }

    // ---- layers ----
    const std::string& layerName(int layer) const;
    /// The index of a named layer, or -1.
    int layerIndex(std::string_view name) const;
    void setLayerName(int layer, std::string name);

    // ---- the frame ----
    /// Runs one whole frame of dt unscaled seconds.
    void runFrame(float dt);
    /// Calls a function after deferred destruction at the end of this frame (scene changes).
    void atEndOfFrame(std::function<void()> f);
    /// Runs fn guarded: an exception is logged at error level with the object's path.
    void guarded(SceneObject* where, const std::function<void()>& fn);
    void guarded(Component* where, const std::function<void()>& fn);
    /// Calls an operation of the component's class, guarded: an error is logged with the object's
    /// path and leaves `result` untouched. Returns false when the call failed so.
    bool callOperation(Component& c, const OperationInfo& op, const Value& arg, Value* result = nullptr);

    // ---- routines ----
    RoutineId adoptRoutine(Component& owner, Routine routine, int nameId = -1);
    void stopRoutine(RoutineId id);
    void stopRoutines(Component& owner, int nameId = -1);
    bool isRunning(RoutineId id) const;
    void invoke(Component& owner, const OperationInfo& op, float delay);
    void cancelInvoke(Component& owner, int nameId = -1);
    bool isInvoking(const Component& owner, int nameId) const;

    /// Drops the whole world (every scene, object, service); used when the engine closes.
    void shutdown();

    /// While suspended, objects and components are built without hooks (scene loading builds a
    /// whole tree and resolves its references first). Resuming runs the activation hooks of the
    /// given roots' trees in order once the outermost suspension ends.
    void beginBatch() { ++batch_; }
    void endBatch(const std::vector<SceneObject*>& roots);

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    struct RoutineEntry;
    struct InvokeEntry;
    struct HookList;
    struct Graveyard;

    void addService(std::type_index type, std::unique_ptr<EngineService> s);
    /// A small number per service type, the same in every engine of the process: services are
    /// looked up many times a frame, and a type's hash is a string's.
    static size_t nextServiceSlot();
    template <class S>
    static size_t serviceSlot() {
        static const size_t slot = nextServiceSlot();
        return slot;
    }
    void rememberService(size_t slot, EngineService* s) const;
    void registerObject(SceneObject& o);
    void attachComponent(SceneObject& o, std::unique_ptr<Component> c);
    void hierarchyChanged(SceneObject& root);
    void updateActive(SceneObject& o, bool parentActive);
    void componentActivation(Component& c, bool nowActive);
    void objectDeactivated(SceneObject& o);
    void addToHooks(Component& c);
    void startPending();
    void runHook(HookBit bit, void (Component::*fn)());
    void runRoutines(bool endOfFrame);
    void runInvokes();
    void processDestroys();
    void destroyNow(SceneObject& o);
    /// Takes a tree being destroyed out of the world; its memory waits in the graveyard.
    void releaseTree(SceneObject& root);
    /// Destruction in progress: what is released meanwhile is freed, and the lists that held it
    /// compacted, once each, when the outermost one ends.
    void beginRelease();
    void endRelease();
    void tagChanged(SceneObject& o, const std::string& oldTag);
    void nameChanged(SceneObject& o, const std::string& oldName);
    void setSceneOf(SceneObject& o, Scene* s);
    void endBatch(SceneObject& root);
    SceneObject& cloneTree(const SceneObject& source, Transform* parent, CopyContext& ctx,
                           std::vector<std::pair<Component*, const Component*>>& comps);
    /// Copies a tree with its field values, places the copy, then runs its activation hooks.
    SceneObject& copyTree(const SceneObject& source, const std::function<void(SceneObject&)>& place);
    /// Runs onDisable of a component being destroyed that had been enabled.
    void disableForDestroy(Component& c);
    /// Takes a destroyed component out of every list, stops its routines and delayed calls and
    /// makes its handles read as none.
    void retire(Component& c);

    EngineConfig config_;
    Engine* previous_ = nullptr;
    Clock clock_;
    std::unique_ptr<EngineLogger> logger_;
    std::mt19937_64 rng_;
    TypeRegistry types_;
    AssetCache assets_;

    std::unordered_map<std::type_index, std::unique_ptr<EngineService>> services_;
    std::vector<EngineService*> serviceOrder_;
    mutable std::vector<EngineService*> serviceBySlot_;  // by serviceSlot; empty once shutting down

    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* activeScene_ = nullptr;
    Scene* survivors_ = nullptr;
    Scene* prototypes_ = nullptr;
    int nextSceneHandle_ = 1;

    std::unordered_map<int, std::unique_ptr<SceneObject>> objects_;
    std::unordered_map<std::string, std::vector<SceneObject*>, StringHash, std::equal_to<>> byName_;
    std::unordered_map<std::string, std::vector<SceneObject*>, StringHash, std::equal_to<>> byTag_;
    std::unordered_map<const ClassInfo*, std::vector<Component*>> byType_;
    std::unique_ptr<Graveyard> graveyard_;
    int nextId_ = 1;
    std::uint64_t nextSerial_ = 1;
    int batch_ = 0;

    std::vector<std::unique_ptr<HookList>> hooks_;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    std::unordered_map<unsigned long long, RoutineEntry*> routineById_;
    unsigned long long nextRoutineId_ = 1;
    std::vector<InvokeEntry> invokes_;
    std::vector<std::pair<double, Ref<SceneObject>>> delayedDestroys_;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    std::vector<std::function<void()>> endOfFrame_;
    std::string layers_[32];
    bool shutDown_ = false;
};

}  // namespace rd
