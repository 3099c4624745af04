#pragma once
// What is drawn, as the game sees it: mesh renderers, lights, cameras, particle systems and
// trails. This is state only; the desktop drawing backend reads it, headless runs keep it the
// same way. Particle systems and trails advance in the animation phase of each frame (after
// audio), by the scaled frame time, so they stop while the game is paused.
//
// Screen space is in pixels with the origin at the bottom-left corner and +y up; the screen
// size is the render service's (RenderService::setScreenSize, 1280×720 until set).
// Colours are RGBA in 0..1. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/registration.h"
#include "engine/scene.h"
#include "engine/texture.h"

namespace rd {

class AssetCache;
class TypeRegistry;
class RenderService;

/// Triangle mesh data for drawing: per-vertex positions, normals, texture coordinates and
/// (optionally) colours, and
/// triangles as index triples, counter-clockwise as seen from outside on the screen (x right,
/// y up). The engine's axes are left-handed, so in world terms cross(b - a, c - a) points
/// inward; Camera::viewMatrix mirrors z, after which the usual counter-clockwise front faces hold.
struct Mesh {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    /// RGBA 0..1 per vertex; empty: white. Drawn where the material asks for vertex colours.
    std::vector<glm::vec4> colors;
    std::vector<std::uint32_t> indices;
};

/// How a material's fragments meet what is behind them.
enum class BlendMode {
    Opaque,    // writes depth, casts shadows
    Alpha,     // blended by alpha, drawn back to front after the opaque world (smoke, blood)
    Additive,  // adds its light, never darkens (muzzle flashes, explosions, tracers)
};
RD_ENUM_NAMES(BlendMode, {BlendMode::Opaque, "Opaque"}, {BlendMode::Alpha, "Alpha"},
              {BlendMode::Additive, "Additive"})

/// Where a material's texture coordinates come from.
enum class UvMapping {
    Mesh,   // the mesh's own coordinates
    World,  // world coordinates projected along the surface's main axis: a steady texel density
            // on scaled boxes (walls, floors); tiling counts repeats per scene unit
};
RD_ENUM_NAMES(UvMapping, {UvMapping::Mesh, "Mesh"}, {UvMapping::World, "World"})

/// A surface look, from `assets/materials/NAME.json` (format in docs/materials.md). Colours are
/// sRGB 0..1; lighting happens in linear light.
struct Material {
    std::string name;
    /// Multiplies the texture, the vertex colours and the renderer's own colour.
    glm::vec4 color{1, 1, 1, 1};
    std::shared_ptr<Texture> texture;
    std::string texturePath;
    /// Texture coordinates are uv × tiling + offset.
    glm::vec2 tiling{1, 1};
    glm::vec2 offset{0, 0};
    UvMapping mapping = UvMapping::Mesh;
    bool vertexColors = false;
    /// Light the surface gives off itself, added after lighting (sRGB 0..1, may exceed 1).
    glm::vec3 emissive{0, 0, 0};
    BlendMode blend = BlendMode::Opaque;
    /// Ignores the lights: colour × texture (+ emissive) as it is.
    bool unlit = false;
    /// Draws back faces too (leaves, cloth, quads seen from both sides).
    bool doubleSided = false;
    /// Strength of the sun's and lights' highlights, 0..1.
    float specular = 0.08f;
};

/// A material from its JSON form. `loadTexture` resolves the "texture" path (nullptr: missing).
/// Throws DataError "/key: reason" for unknown keys and bad values.
std::shared_ptr<Material> materialFromJson(
    const json& j, std::string name,
    const std::function<std::shared_ptr<Texture>(const std::string& path)>& loadTexture);

/// Built-in shapes, in scene units: Box 1×1×1, Sphere diameter 1, Capsule and Cylinder
/// diameter 1 and height 2 along y, Plane 10×10 in x-z facing +y, Quad 1×1 in x-y facing -z.
/// All are centred on the origin.
enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane, Quad };
RD_ENUM_NAMES(PrimitiveShape, {PrimitiveShape::Box, "Box"}, {PrimitiveShape::Sphere, "Sphere"},
              {PrimitiveShape::Capsule, "Capsule"}, {PrimitiveShape::Cylinder, "Cylinder"},
              {PrimitiveShape::Plane, "Plane"}, {PrimitiveShape::Quad, "Quad"})

/// The shared mesh of a primitive, built once per process (thread-safe).
const Mesh& primitiveMesh(PrimitiveShape shape);
/// Detail levels of the round primitives (Sphere, Capsule, Cylinder): 0 is primitiveMesh(shape);
/// each further level has fewer triangles than the one before (a sphere or capsule about a
/// quarter; the last, for shapes a few pixels across, a square section), within the same
/// bounds, for shapes that cover few pixels (distant characters' limbs, shadow casters).
inline constexpr int kPrimitiveDetailLevels = 4;
/// A primitive at a detail level (clamped to 0..kPrimitiveDetailLevels - 1); flat shapes (Box,
/// Plane, Quad) are the same mesh at every level.
const Mesh& primitiveMesh(PrimitiveShape shape, int detail);
/// A mesh from its JSON form (see registerRenderAssets). Throws DataError with the reason.
std::shared_ptr<Mesh> meshFromJson(const json& j, std::string name);

/// Draws a mesh at its object's placement with its material (a plain one when none is set).
/// `enabled` (the component's) switches it off and on, as the muzzle flash does.
class MeshRenderer : public Component {
    RD_COMPONENT(MeshRenderer)
public:
    MeshRenderer();

    /// The shape drawn when no mesh asset is set.
    PrimitiveShape primitive = PrimitiveShape::Box;
    /// A mesh asset (".json", format at registerRenderAssets); overrides `primitive` when set.
    Asset<Mesh> mesh;
    /// Material colour, multiplied with the texture when there is one.
    glm::vec4 color{1, 1, 1, 1};
    /// Optional PNG or JPEG picture, used when no material is set.
    Asset<Texture> texture;
    /// A material asset ("materials/NAME.json"); `color` then tints it.
    Asset<Material> material;

    /// The mesh to draw: the asset, else the primitive.
    const Mesh& drawnMesh() const { return mesh ? *mesh.ptr : primitiveMesh(primitive); }

    /// The frame (the engine's frameCount) in which a view last drew it; -1 before that. Set by
    /// the drawing backend; the animation of characters nobody saw leaves their limbs unposed.
    long drawnFrame = -1;
};

/// The drawing backend notes each frame it draws a view of the engine's scene (see
/// MeshRenderer::drawnFrame); lastViewDrawnFrame is the latest such frame, -1 when none was
/// ever drawn (headless runs).
void noteViewDrawn(Engine& engine);
long lastViewDrawnFrame(Engine& engine);

enum class LightType { Directional, Point, Spot };
RD_ENUM_NAMES(LightType, {LightType::Directional, "Directional"}, {LightType::Point, "Point"},
              {LightType::Spot, "Spot"})

/// A light at its object's placement; directional and spot lights shine along the object's +z.
class Light : public Component {
    RD_COMPONENT(Light)
public:
    LightType type = LightType::Point;
    glm::vec4 color{1, 1, 1, 1};
    float intensity = 1;
    /// Reach of point and spot lights, in scene units.
    float range = 10;
    /// Full cone angle of spot lights, in degrees.
    float spotAngle = 30;
};

/// A perspective camera looking along its object's +z with +y up.
class Camera : public Component {
    RD_COMPONENT(Camera)
public:
    Camera();

    /// Vertical field of view in degrees.
    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    /// What the screen shows where nothing is drawn.
    glm::vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1};

    /// The first active and enabled camera on an active object tagged "MainCamera", in creation
    /// order; nullptr when none.
    static Camera* main();

    /// A world point in screen pixels for the current screen size: x right and y up from the
    /// bottom-left corner, z the distance in front of the camera along its view axis (negative
    /// behind it). Behind the camera, x and y are mirrored through the screen's centre, as the
    /// projection divides by the negative depth: test z before using them.
    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
    /// Screen pixels (x, y) and a depth z in front of the camera back to a world point.
    glm::vec3 screenToWorldPoint(const glm::vec3& screen) const;
    /// Screen size in pixels, and width / height.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    /// World to view space for drawing: x right, y up, looking down -z (scale ignored).
    glm::mat4 viewMatrix() const;
    /// View to clip space for the current screen's aspect, depth -1..1 between the clip planes.
    glm::mat4 projectionMatrix() const;

private:
    RenderService& service() const;
};

/// One live particle, in world space.
struct Particle {
    glm::vec3 position;
    glm::vec3 velocity;
    float age;       // seconds since it was emitted
    float lifetime;  // seconds it lives
    float size;
};

/// Particles emitted from the object's position into a cone around its +z, moved on the CPU.
/// Emitted particles live in world space (moving the object later does not drag them). Each
/// system draws its random numbers from its own generator, seeded from the engine's seed and
/// its creation order (or from randomSeed), so a run repeats and no other draw shifts.
class ParticleSystem : public Component {
    RD_COMPONENT(ParticleSystem)
public:
    ParticleSystem();

    /// Seconds of one emission cycle.
    float duration = 5;
    /// Starts a new cycle at the end of each one; otherwise the system stops emitting then,
    /// and stops playing when its last particle dies.
    bool looping = true;
    /// Plays from the start each time the system becomes active and enabled.
    bool playOnAwake = true;
    /// Particles per second while playing.
    float emissionRate = 10;
    /// Particles emitted at once at the start of each cycle.
    int burstCount = 0;
    float startLifetime = 5;
    /// Units per second along the emission direction.
    float startSpeed = 5;
    float startSize = 1;
    /// Colour at birth and at the end of life; linear in between.
    glm::vec4 startColor{1, 1, 1, 1};
    glm::vec4 endColor{1, 1, 1, 1};
    /// Multiple of the world's gravity (9.81 down) acting on particles.
    float gravityModifier = 0;
    /// Half-angle of the emission cone in degrees (0: straight along +z; 180: every way).
    float coneAngle = 25;
    /// Upper bound on live particles; emission waits for room. Data may set at most
    /// kMaxParticlesCap.
    int maxParticles = 1000;
    static constexpr int kMaxParticlesCap = 100000;
    /// 0: derive from the engine's seed; otherwise this seed, repeated on each restart.
    int randomSeed = 0;
    /// How particles draw: its texture (a soft round spot when none), colour and blending
    /// (Additive for light, Alpha for smoke and blood). None: soft alpha-blended spots.
    Asset<Material> material;
    /// Each particle's size grows by this factor over its life (smoke spreads as it rises).
    float endSizeScale = 1;

    /// Starts or resumes playing (a stopped system starts its cycle at time 0). With children,
    /// the same for every particle system on the object's active descendants.
    void play(bool withChildren = true);
    /// Stops emitting and rewinds to time 0; live particles fade out on their own.
    void stop(bool withChildren = true);
    /// Holds the simulation (particles freeze) until play().
    void pause(bool withChildren = true);
    /// Removes every live particle.
    void clear(bool withChildren = true);
    /// Advances the simulation by t seconds at once and leaves the system paused. With restart
    /// it first clears its particles and rewinds to time 0 (and restarts the random sequence).
    void simulate(float t, bool withChildren = true, bool restart = true);

    /// Playing: emitting, or not looping and waiting for the last particles to die.
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    /// Playing or holding live particles.
    bool isAlive() const { return isPlaying() || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    std::span<const Particle> particles() const { return particles_; }
    /// A particle's colour at its age.
    glm::vec4 colorOf(const Particle& p) const;

    /// Playback time within the current cycle, 0..duration, in seconds.
    float time() const { return time_; }
    void setTime(float t);

    void onEnable() override;
    void onDisable() override;

private:
    friend class RenderService;
    enum class State { Stopped, Playing, Paused };
    template <class F>
    void forTree(bool withChildren, F f);
    void restartRandom();
    void emit(int count, const glm::vec3& origin, const glm::quat& rotation);
    /// One step of dt seconds: ages and moves particles, emits while playing.
    void step(float dt);
    /// The service's per-frame update: simulation while playing, dying particles when stopped.
    void advance(float dt);
    float nextRandom();
    // Calls by name of the whole tree (operations take no default arguments).
    void playTree();
    void stopTree();
    void clearTree();

    State state_ = State::Stopped;
    float time_ = 0;
    float emitDebt_ = 0;  // fractional particles owed by the emission rate
    bool burstDue_ = true;
    bool cycleEnded_ = false;
    std::uint64_t rng_ = 0;
    std::uint64_t seed_ = 0;
    std::vector<Particle> particles_;
};

/// One point of a trail.
struct TrailPoint {
    glm::vec3 position;
    double birth;  // scaled engine time at which it was laid
};

/// Lays points along its object's path; each lives `time` seconds.
class TrailRenderer : public Component {
    RD_COMPONENT(TrailRenderer)
public:
    TrailRenderer();

    /// Lifetime of a point in seconds of scaled time.
    float time = 5;
    /// A new point is laid once the object has moved this far from the last one.
    float minVertexDistance = 0.1f;
    /// Width in scene units.
    float width = 1;
    glm::vec4 color{1, 1, 1, 1};
    /// Blending and colour of the ribbon (Additive for tracers); none: alpha-blended.
    Asset<Material> material;
    /// False: lays no new points (the old ones still fade).
    bool emitting = true;

    /// Erases every point (a pooled projectile reused for a new flight).
    void clear() { points_.clear(); }
    /// Points from the oldest to the newest.
    std::span<const TrailPoint> points() const { return points_; }
    int positionCount() const { return static_cast<int>(points_.size()); }

    void onEnable() override;
    void onDisable() override;

private:
    friend class RenderService;
    void advance(double now);
    std::vector<TrailPoint> points_;
};

/// Reads a material file as `redoubt validate` checks it: texture paths resolve through the
/// cache. Throws DataError "FILE: /key: reason".
std::shared_ptr<Material> loadMaterialFile(AssetCache& assets, const std::filesystem::path& file);

/// Registers the loaders of Mesh, Material and Texture (PNG, JPEG) assets. Generated meshes and
/// textures (tools/meshgen, tools/texgen) are found in the build's generated-assets folder when
/// the assets folder has no file of that path. The render service does this
/// when first used, which every renderer, camera, particle system and trail does when
/// constructed. A mesh file is JSON with flat number lists: "positions" (x, y, z per vertex),
/// "indices" (three per triangle, counter-clockwise from outside), and optionally "normals"
/// (x, y, z per vertex; computed from the triangles when absent), "uvs" (u, v per vertex) and
/// "colors" (r, g, b, a per vertex, 0..1).
void registerRenderAssets(AssetCache& assets);
/// Adds MeshRenderer, Light, Camera, ParticleSystem and TrailRenderer to a type registry.
void registerRenderTypes(TypeRegistry& types);

/// The render kind's one registration call: MeshRenderer, Light, Camera, ParticleSystem and TrailRenderer;
/// mesh and texture assets.
void registerRender(const Registration& r);

}  // namespace rd
