// The engine root: construction and shutdown, services, the frame, and error reporting.
#include <atomic>
#include <cstdlib>

#include "engine/core/engine_internal.h"
#include "engine/settings_store.h"

namespace rd {

namespace {
Engine* g_current = nullptr;

// Entries past the sixth are null pointers; the constructor turns them into empty names.
const char* kDefaultLayers[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};

// Tries the environment variable, then "assets" in the working directory, then each folder from
// the executable upwards. For /opt/g/bin/run that means /opt/g/bin, /opt/g and /opt, but not the
// root. If nothing is found the relative name is returned, and loads fail later instead of
// construction.
std::filesystem::path defaultAssetsDir() {
    if (const char* env = std::getenv("REDOUBT_ASSETS"); env && *env) return env;
    std::error_code ec;
    if (std::filesystem::is_directory("assets", ec)) return std::filesystem::absolute("assets", ec);
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Where /proc/self/exe cannot be read, the error code is set and the upward search is skipped.
    if (!ec) {
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
            if (std::filesystem::is_directory(dir / "assets", ec)) return dir / "assets";
    }
    return "assets";
}
}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), logger_(std::make_unique<EngineLogger>()) {
    if (config_.assetsDir.empty()) config_.assetsDir = defaultAssetsDir();
    // The same data folder the settings store uses by default: one rule, in one place.
    if (config_.dataDir.empty()) config_.dataDir = defaultDataDir();
    if (config_.dataDir.empty()) config_.dataDir = std::filesystem::temp_directory_path() / "redoubt";
    logger_->setStderr(config_.logToStderr);
    assets_.setRoot(config_.assetsDir);
    rng_.seed(config_.seed);
    for (int i = 0; i < 32; ++i) layers_[i] = kDefaultLayers[i] ? kDefaultLayers[i] : "";
    for (size_t i = 0; i < std::size(kListedHooks); ++i) hooks_.push_back(std::make_unique<HookList>());
    graveyard_ = std::make_unique<Graveyard>();
    // Engines nest: the destructor makes the previous one current again, so they must be destroyed
    // in reverse order of construction.
    previous_ = g_current;
    g_current = this;
}

Engine::~Engine() {
    shutdown();
    g_current = previous_;
}

void Engine::shutdown() {
    // The destructor calls this too, after a possible explicit call. The flag is set before any
    // work, so a call made from a component's last hook returns at once.
    if (shutDown_) return;
    shutDown_ = true;
    // Scenes first, so that components can still reach the services in their last hooks.
    for (auto& s : std::vector<Scene*>([&] {
             std::vector<Scene*> v;
             for (auto& sc : scenes_) v.push_back(sc.get());
             return v;
         }()))
        unloadScene(*s);
    // Destroying the handle frees a suspended coroutine and runs the destructors of its locals,
    // while the services still exist.
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    routineById_.clear();
    // From here on lookups go through the map, whose entries are emptied one by one.
    serviceBySlot_.clear();
    // Services go in reverse of their run order. Each is found by address and its map entry is
    // emptied but kept, so the map does not change shape while a service's destructor may be
    // looking up another.
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
        for (auto& [type, s] : services_)
            if (s.get() == *it) {
                s.reset();
                break;
            }
    }
    services_.clear();
    serviceOrder_.clear();
}

namespace {

// The services of a phase, copied before the walk (a service may add another while its phase
// runs) into a list kept between frames, so that a steady frame allocates nothing for it. A walk
// begun inside another (a frame run from within a frame) copies into a list of its own.
class ServiceWalk {
public:
    // The depth is raised here and lowered in the destructor, so only the outermost walk uses the
    // kept list. In a range-for the temporary lives until the loop ends, which keeps the list
    // reserved throughout.
    explicit ServiceWalk(const std::vector<EngineService*>& order) : list_(depth_++ == 0 ? kept() : own_) {
        list_.assign(order.begin(), order.end());
    }
    ~ServiceWalk() { --depth_; }
    ServiceWalk(const ServiceWalk&) = delete;
    ServiceWalk& operator=(const ServiceWalk&) = delete;
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    static std::vector<EngineService*>& kept() {
        static std::vector<EngineService*> list;
        return list;
    }
    // Shared by all engines in the process, so a frame of one engine run inside another's counts
    // as nested as well.
    static inline int depth_ = 0;
    std::vector<EngineService*> own_;
    std::vector<EngineService*>& list_;
};

}  // namespace

Engine& Engine::current() {
    if (!g_current) throw SetupError("no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

size_t Engine::nextServiceSlot() {
    static std::atomic<size_t> next{0};
    // Slot numbers are unique across the process. Only uniqueness matters, not the order relative
    // to other memory, so relaxed ordering is enough.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Engine::rememberService(size_t slot, EngineService* s) const {
    // A missing service is not remembered, and after shutdown begins nothing is, so the slot table
    // cannot regain pointers to services being destroyed.
    if (shutDown_ || !s) return;
    if (slot >= serviceBySlot_.size()) serviceBySlot_.resize(slot + 1, nullptr);
    serviceBySlot_[slot] = s;
}

void Engine::addService(std::type_index type, std::unique_ptr<EngineService> s) {
    EngineService* p = s.get();
    services_.emplace(type, std::move(s));
    serviceOrder_.push_back(p);
    // The stable sort keeps services of equal order in the sequence they were added.
    std::stable_sort(serviceOrder_.begin(), serviceOrder_.end(),
                     [](EngineService* a, EngineService* b) { return a->order() < b->order(); });
}

// ---- errors ----

void detail::reportError(SceneObject* o, Component* c, std::string_view operation, std::string_view what) {
    // A component decides the object, whatever was passed as o. The message reads "path (Class):
    // operation: what", with "?" for the path when there is no live object.
    if (c) o = &c->object();
    std::string w = o && o->aliveToken() ? o->path() : std::string("?");
    if (c) w += " (" + c->classInfo().name + ")";
    if (!operation.empty()) w += ": " + std::string(operation);
    Log::error(w + ": " + std::string(what));
}

void Engine::guarded(SceneObject* o, const std::function<void()>& fn) {
    detail::reportErrors(o, nullptr, {}, fn);
}

void Engine::guarded(Component* c, const std::function<void()>& fn) {
    detail::reportErrors(nullptr, c, {}, fn);
}

// Returns false when the operation threw; the error is then already logged and *result is
// untouched.
bool Engine::callOperation(Component& c, const OperationInfo& op, const Value& arg, Value* result) {
    bool done = false;
    detail::reportErrors(nullptr, &c, op.name, [&] {
        Value r = op.call(c, arg);
        if (result) *result = std::move(r);
        done = true;
    });
    return done;
}

// ---- the frame ----

void Engine::startPending() {
    // A first-frame hook may queue more components, which the next pass picks up. The cap of 8
    // stops an endless chain from hanging the frame; what is left waits for the next call.
    for (int pass = 0; pass < 8 && !pendingStart_.empty(); ++pass) {
        auto list = std::move(pendingStart_);
        pendingStart_.clear();
        // Runs first-frame hooks in creation order. References that no longer resolve count as
        // serial 0, sort to the front and are skipped below.
        std::sort(list.begin(), list.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
            auto* x = a.get();
            auto* y = b.get();
            return (x ? x->serial_ : 0) < (y ? y->serial_ : 0);
        });
        for (auto& r : list) {
            Component* c = r.get();
            if (!c || c->started_ || !c->isActiveAndEnabled() || c->destroyPending_) continue;
            // Set before the call, so a hook that throws is not run a second time.
            c->started_ = true;
            if (c->class_->overrides(HookFirstFrame)) guarded(c, [&] { c->onFirstFrame(); });
        }
    }
}

void Engine::atEndOfFrame(std::function<void()> f) { endOfFrame_.push_back(std::move(f)); }

// Runs one frame: input, first-frame hooks, fixed physics steps, frame hooks, routines and delayed
// calls, animation, late hooks, end-of-frame work, destruction, then drawing. Errors from services
// and callbacks are caught one by one, so a failing one does not stop the rest.
void Engine::runFrame(float dt) {
    Clock& k = clock_;
    if (dt < 0) dt = 0;
    k.frameCount++;
    k.unscaledDeltaTime = dt;
    k.deltaTime = dt * k.timeScale;
    k.frameDeltaTime = k.deltaTime;
    k.time += k.deltaTime;
    k.unscaledTime += dt;

    for (auto* s : ServiceWalk(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->input(); });
    startPending();

    k.physicsAccumulator += k.deltaTime;
    int steps = 0;
    // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The small
    // tolerance lets a step run when rounding left the sum a hair short.
    while (k.physicsAccumulator >= k.fixedStep - 1e-6 && steps < k.maxStepsPerFrame) {
        k.inPhysicsStep = true;
        // Code in a physics hook reads the step length as its delta time; the frame's own value is
        // put back after the loop.
        k.deltaTime = k.fixedStep;
        runHook(HookPhysicsStep, &Component::onPhysicsStep);
        for (auto* s : ServiceWalk(serviceOrder_))
            guarded(static_cast<SceneObject*>(nullptr), [&] { s->physicsStep(k.fixedStep); });
        k.physicsAccumulator -= k.fixedStep;
        ++steps;
    }
    // Past the cap the world falls behind rather than spiralling.
    if (steps == k.maxStepsPerFrame && k.physicsAccumulator > k.fixedStep) k.physicsAccumulator = 0;
    k.inPhysicsStep = false;
    k.deltaTime = k.frameDeltaTime;

    // Components queued during the physics steps get their first-frame hook before this frame's
    // onFrame.
    startPending();
    runHook(HookFrame, &Component::onFrame);
    runRoutines(false);
    runInvokes();
    for (auto* s : ServiceWalk(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->animate(k.deltaTime); });
    runHook(HookLateFrame, &Component::onLateFrame);

    runRoutines(true);
    for (auto* s : ServiceWalk(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->endOfFrame(); });
    processDestroys();
    // Moved out first, so a callback that registers another defers it to the next frame and does
    // not disturb this walk.
    auto tail = std::move(endOfFrame_);
    endOfFrame_.clear();
    for (auto& f : tail) guarded(static_cast<SceneObject*>(nullptr), f);
    // Drawing comes after destruction, so objects removed in this frame are already gone.
    for (auto* s : ServiceWalk(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->draw(); });
}

}  // namespace rd
