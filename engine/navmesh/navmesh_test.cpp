/*
 * Builds navigation meshes from small synthetic maps and checks what path, nearest point and ray
 * queries return on them. The SlalomMesh tests share one mesh, built before the first of them and
 * only queried after that; the other tests build their own from geometry in which one setting or
 * one defect decides the outcome. A query without an answer gives an empty optional, while a build
 * that refuses its input gives a null mesh and an error text, and the tests keep the two apart.
 */
#include "engine/navmesh/navmesh.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/navmesh/nav_test_maps.h"

namespace rd::nav {
namespace {

using testmaps::distanceToWalls;

// The suite shares one mesh through a static pointer, so its tests must leave the mesh as they
// found it: a change made by one would show up in the next.
class SlalomMesh : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() passes ownership to the raw static pointer, so TearDownTestSuite has to delete
        // it.
        mesh_ = NavMesh::build(testmaps::slalom(), NavSettings{}, &error).release();
        ASSERT_NE(mesh_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete mesh_;
        mesh_ = nullptr;
    }
    static NavMesh* mesh_;
};
NavMesh* SlalomMesh::mesh_ = nullptr;

TEST_F(SlalomMesh, PathZigzagsRoundTheWallsAndKeepsClearOfThem) {
    const auto path = mesh_->findPath({-10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
    ASSERT_TRUE(path.has_value());
    // Two corners round each wall end, plus both ends.
    EXPECT_GE(path->size(), 8u);
    EXPECT_NEAR(path->front().x, -10.0f, 0.01f);
    EXPECT_NEAR(path->back().x, 10.0f, 0.01f);
    EXPECT_NEAR(path->back().z, 0.0f, 0.01f);
    // Round the ends at z = 4, -4, 4: about 35 units, against 20 in a straight line.
    const float length = testmaps::length(*path);
    // The lower bound rules out a path that cuts through a wall, the upper one a needless detour.
    EXPECT_GT(length, 32.0f);
    EXPECT_LT(length, 38.0f);
    const auto walls = testmaps::slalomWalls();
    for (size_t i = 1; i < path->size(); ++i) {
        // Samples each segment every 1/50 of its length, since a segment can pass too close to a
        // wall between two corners that are both clear of it.
        for (float t = 0.0f; t <= 1.0f; t += 0.02f) {
            const glm::vec3 p = glm::mix((*path)[i - 1], (*path)[i], t);
            // An agent radius, less what contour simplification may shave off a corner.
            ASSERT_GT(distanceToWalls(p, walls), 0.3f) << "segment " << i << " at t " << t;
        }
    }
}

struct PathCase {
    const char* name;
    glm::vec3 from;
    glm::vec3 to;
    bool found;
};

TEST_F(SlalomMesh, PathCases) {
    const glm::vec3 room = testmaps::slalomRoomCentre();
    // The last case shows that the closed room has mesh of its own. The two cases that cross its
    // walls therefore fail for want of a connection, not because their point is off the mesh.
    const PathCase cases[] = {
        {"open floor is a straight line", {-10, 0, 0}, {-8, 0, 2}, true},
        {"point just past the edge snaps to it", {-10, 0, 0}, {-10, 0, 8.6f}, true},
        {"destination far off the mesh", {-10, 0, 0}, {40, 0, 0}, false},
        {"destination high above the floor", {-10, 0, 0}, {-8, 6, 0}, false},
        {"destination inside the closed room", {-10, 0, 0}, room, false},
        {"start inside the closed room", room, {-10, 0, 0}, false},
        {"both inside the room", room, room + glm::vec3(0.5f, 0, 0.5f), true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = mesh_->findPath(c.from, c.to);
        ASSERT_EQ(path.has_value(), c.found);
        // A case that expects no path is finished here; the checks below need a path to look at.
        if (!path) continue;
        EXPECT_GE(path->size(), 2u);
        // The path ends at the mesh point nearest the destination, not at the destination itself.
        // For the goal at z = 8.6 the two differ by more than a unit, so comparing with c.to would
        // fail.
        const auto end = mesh_->nearestPoint(c.to);
        ASSERT_TRUE(end.has_value());
        EXPECT_LT(glm::distance(path->back(), *end), 0.01f);
    }
    const auto straight = mesh_->findPath({-10, 0, 0}, {-8, 0, 2});
    ASSERT_TRUE(straight.has_value());
    EXPECT_EQ(straight->size(), 2u);
    // The snapped end sits on the mesh border, an agent radius (and a ledge voxel) inside the floor.
    const auto edge = mesh_->findPath({-10, 0, 0}, {-10, 0, 8.6f});
    ASSERT_TRUE(edge.has_value());
    EXPECT_GT(edge->back().z, 7.0f);
    EXPECT_LT(edge->back().z, 7.6f);
}

TEST_F(SlalomMesh, RaycastStopsAtTheWallAndPassesOverOpenFloor) {
    const auto blocked = mesh_->raycast({-10, 0, 0}, {-2, 0, 0});
    ASSERT_TRUE(blocked.has_value());
    EXPECT_TRUE(blocked->hit);
    // The ray starts at x = -10 and is stopped at about -6.75, which is 3.25 of its 8 units, a
    // fraction of about 0.41. The normal points back towards the start, along -x.
    EXPECT_NEAR(blocked->point.x, -6.75f, 0.15f);
    EXPECT_NEAR(blocked->normal.x, -1.0f, 0.05f);
    EXPECT_NEAR(blocked->fraction, 3.25f / 8.0f, 0.02f);

    const auto clear = mesh_->raycast({-10, 0, 0}, {-10, 0, 6});
    ASSERT_TRUE(clear.has_value());
    EXPECT_FALSE(clear->hit);
    // A ray that meets nothing reports the full fraction and its own destination as the point.
    EXPECT_FLOAT_EQ(clear->fraction, 1.0f);
    EXPECT_NEAR(clear->point.z, 6.0f, 1e-3f);

    // A start off the mesh gives no result at all, which callers must tell apart from a result
    // with hit == false.
    EXPECT_FALSE(mesh_->raycast({40, 0, 0}, {0, 0, 0}).has_value());
}

// Each setting has to reach the voxel pipeline in the right unit: a map that is walkable one way
// and not the other for each.
struct SettingCase {
    const char* name;
    NavGeometry geometry;
    NavSettings settings;
    // The goal of a path that starts at (-5, 0, 0) in every case, on the flat floor.
    glm::vec3 to;
    bool reachable;
};

// addBox takes a centre and half extents, so half the height in both places puts the bottom of the
// box on the floor and its top at y = height. The platform covers x from 2 to 8.
NavGeometry stepMap(float height) {
    NavGeometry g;
    g.addQuad({0, 0, 0}, {10, 10});
    g.addBox({5, height * 0.5f, 0}, {3, height * 0.5f, 3});  // a platform to step onto
    return g;
}

NavGeometry rampMap(float degrees) {
    // A ramp 10 long rising from the ground at x = 0; the probe point sits 3/4 up it, well above
    // the ground's search box, so it is on the mesh only if the ramp is.
    NavGeometry g;
    g.addQuad({0, 0, 0}, {10, 10});
    const float a = glm::radians(degrees);
    // The centre lies 5 units up the slope and the quad reaches 5 units either way, which puts the
    // low edge at the origin, level with the floor.
    const glm::vec3 centre{5.0f * std::cos(a), 5.0f * std::sin(a), 0.0f};
    g.addQuad(centre, {5.0f, 3.0f}, glm::angleAxis(a, glm::vec3(0, 0, 1)));
    return g;
}

// Must use the same slope line as rampMap, 7.5 units along it: at 30 degrees the probe is near
// (6.5, 3.75), at 60 degrees near (3.75, 6.5).
glm::vec3 rampProbe(float degrees) {
    const float a = glm::radians(degrees);
    return {7.5f * std::cos(a), 7.5f * std::sin(a), 0.0f};
}

NavGeometry gapMap() {
    // Two walls leave a gap 0.9 wide in a fence across the floor.
    NavGeometry g;
    g.addQuad({0, 0, 0}, {10, 10});
    // The two boxes end at z = -0.45 and z = 0.45. Their outer ends reach 10.45, past the floor's
    // edge at 10, so the gap is the one way across.
    g.addBox({0, 1, -5.45f}, {0.25f, 1, 5.0f});
    g.addBox({0, 1, 5.45f}, {0.25f, 1, 5.0f});
    return g;
}

// The gap of 0.9 loses a radius on each side: 0.3 leaves a strip 0.3 wide, while 0.5 would need a
// gap of 1.0. Cells of 0.1 let that strip span about three cells.
NavSettings withRadius(float r) {
    NavSettings s;
    s.agentRadius = r;
    s.cellSize = 0.1f;
    return s;
}

TEST(NavMeshSettings, EachSettingDecidesWhatIsWalkable) {
    const SettingCase cases[] = {
        {"step under maxClimb", stepMap(0.3f), NavSettings{}, {5, 0.3f, 0}, true},
        {"step over maxClimb", stepMap(0.6f), NavSettings{}, {5, 0.6f, 0}, false},
        {"ramp under maxSlope", rampMap(30), NavSettings{}, rampProbe(30), true},
        {"ramp over maxSlope", rampMap(60), NavSettings{}, rampProbe(60), false},
        {"thin agent fits the gap", gapMap(), withRadius(0.3f), {5, 0, 0}, true},
        {"wide agent does not", gapMap(), withRadius(0.5f), {5, 0, 0}, false},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto mesh = NavMesh::build(c.geometry, c.settings, &error);
        // The build has to succeed for the unreachable cases too, otherwise a failed build could
        // pass for an obstacle that works.
        ASSERT_NE(mesh, nullptr) << error;
        EXPECT_EQ(mesh->findPath({-5, 0, 0}, c.to).has_value(), c.reachable);
    }
}

TEST(NavGeometry, MirroredMeshesKeepFacingUp) {
    // A floor given as a mesh and placed by a mirroring matrix must stay walkable.
    const std::vector<glm::vec3> verts = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    // This winding faces up: the edges (0, 0, 10) and (10, 0, 10) have a cross product along +y.
    // Scaling x by -1 turns it to -y unless addMesh makes up for the mirroring; the factor 1 is
    // the control.
    const std::vector<uint32_t> tris = {0, 1, 2, 0, 2, 3};
    for (float sx : {1.0f, -1.0f}) {
        SCOPED_TRACE(sx);
        NavGeometry g;
        g.addMesh(verts, tris, glm::scale(glm::mat4(1.0f), glm::vec3(sx, 1.0f, 1.0f)));
        auto mesh = NavMesh::build(g, NavSettings{}, nullptr);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->findPath({-3, 0, -3}, {3, 0, 3}).has_value());
    }
}

TEST(NavMeshBuild, RefusesBadInputWithTheReason) {
    NavGeometry floor;
    floor.addQuad({0, 0, 0}, {5, 5});
    NavGeometry outOfRange = floor;
    // Each defect goes into its own copy of a good floor, so only one check can be the reason for
    // the refusal.
    outOfRange.indices[4] = 99;
    NavGeometry notFinite = floor;
    notFinite.vertices[1].y = NAN;
    NavGeometry ragged = floor;
    ragged.indices.pop_back();
    NavSettings negativeRadius;
    negativeRadius.agentRadius = -1.0f;
    NavSettings vertical;
    vertical.maxSlope = 90.0f;
    NavSettings noCells;
    noCells.cellSize = 0.0f;
    struct Case {
        const char* name;
        // A reference, so the named geometries are not copied. The temporary NavGeometry{} in the
        // first case lives as long as the array, because brace initialization binds it directly to
        // this member.
        const NavGeometry& geometry;
        NavSettings settings;
        const char* mentions;
    } cases[] = {
        {"no triangles", NavGeometry{}, NavSettings{}, "no triangles"},
        {"index out of range", outOfRange, NavSettings{}, "index 4"},
        {"vertex not finite", notFinite, NavSettings{}, "vertex 1"},
        {"ragged index list", ragged, NavSettings{}, "multiple of 3"},
        {"negative radius", floor, negativeRadius, "agentRadius"},
        {"vertical slope", floor, vertical, "maxSlope"},
        {"zero cell size", floor, noCells, "cellSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(NavMesh::build(c.geometry, c.settings, &error), nullptr);
        // A null mesh alone could come from some other check; the text has to name the offending
        // element or setting.
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(NavMeshBuild, NothingWalkableGivesAnEmptyMeshWithoutPaths) {
    NavGeometry wall;
    // Turned a quarter about x, the quad stands upright and offers no surface to walk on. That is
    // valid input, so the build succeeds with zero polygons and the queries come back empty.
    wall.addQuad({0, 0, 0}, {5, 5}, glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    std::string error;
    auto mesh = NavMesh::build(wall, NavSettings{}, &error);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_EQ(mesh->polygonCount(), 0);
    EXPECT_FALSE(mesh->findPath({0, 0, 0}, {1, 0, 0}).has_value());
    EXPECT_FALSE(mesh->nearestPoint({0, 0, 0}).has_value());
}

TEST(NavMeshBuild, ThreadCountDoesNotChangeTheMesh) {
    NavSettings one;
    one.buildThreads = 1;
    NavSettings many;
    many.buildThreads = 8;
    const NavGeometry level = testmaps::arena(60);
    auto a = NavMesh::build(level, one, nullptr);
    auto b = NavMesh::build(level, many, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Makes sure there are several tiles to share out, since a single tile would say little about
    // threads. The comparison then covers the whole serialized form, so neither the order in which
    // tiles finish nor the thread count itself may leave a trace in it.
    EXPECT_GT(a->tileCount(), 4);
    EXPECT_EQ(a->serialize(), b->serialize());
}

}  // namespace
}  // namespace rd::nav
