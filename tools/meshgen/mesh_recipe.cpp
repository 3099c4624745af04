/*
 * Turns a JSON recipe into one triangle mesh, and a mesh into JSON text. meshFromRecipe hands each
 * entry of "parts" to buildPart, which checks keys and values, has a shape builder fill an empty
 * Part, then colours and places it. The builders add geometry through Part's methods, so unit
 * normals, winding and the dropping of collapsed triangles are settled in one place. Indices are
 * local to a part until meshFromRecipe shifts them past the vertices already gathered. Bad values
 * throw DataError with their path, so a caller gets a complete mesh or none.
 */
#include "tools/meshgen/mesh_recipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/quaternion.hpp>
#include <numbers>

namespace rd::meshgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Limit for the whole mesh, not for one part.
constexpr size_t kMaxVertices = 200000;

// One shape under construction. Positions, normals and uvs grow together in vertex(), so one index
// addresses all three; the colour is held once and repeated per vertex when parts are joined.
struct Part {
    Mesh m;
    glm::vec4 color{1, 1, 1, 1};

    std::uint32_t vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
        m.positions.push_back(p);
        // Callers may pass a normal of any length. Normalising a zero vector would give NaN, so it
        // becomes straight up instead.
        m.normals.push_back(glm::length(n) > 0 ? glm::normalize(n) : glm::vec3(0, 1, 0));
        m.uvs.push_back(uv);
        return static_cast<std::uint32_t>(m.positions.size() - 1);
    }
    /// A triangle facing along `outward` (Mesh's winding: the edge cross product points inward).
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 outward) {
        const glm::vec3 cr = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        // The length is twice the triangle's area. lathe relies on this to drop the triangles that
        // collapse where a ring meets the axis.
        if (glm::length(cr) < 1e-9f) return;
        // Corners may come in either order. (0,0,0), (1,0,0), (0,1,0) with outward +z has its
        // cross product along +z, so b and c trade places and it becomes -z.
        if (glm::dot(cr, outward) > 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    /// A flat convex polygon (points in any order) facing along `n`, box-projected UVs.
    void polygon(std::vector<glm::vec3> pts, glm::vec3 n, float uvScale) {
        if (pts.size() < 3) return;
        n = glm::normalize(n);
        glm::vec3 c(0);
        for (auto& p : pts) c += p;
        c /= static_cast<float>(pts.size());
        // t and b span the polygon's plane. The helper axis is y unless n is nearly parallel to
        // it, where the cross product would shrink toward zero.
        const glm::vec3 t = glm::normalize(std::abs(n.y) < 0.9f ? glm::cross(glm::vec3(0, 1, 0), n)
                                                                : glm::cross(glm::vec3(1, 0, 0), n));
        const glm::vec3 b = glm::cross(n, t);
        // Sorting by angle around the centre gives the ring order that the fan below needs. This
        // holds only for convex polygons.
        std::sort(pts.begin(), pts.end(), [&](const glm::vec3& p, const glm::vec3& q) {
            return std::atan2(glm::dot(p - c, b), glm::dot(p - c, t)) <
                   std::atan2(glm::dot(q - c, b), glm::dot(q - c, t));
        });
        const glm::vec3 a = glm::abs(n);
        std::vector<std::uint32_t> ids;
        for (auto& p : pts) {
            // Projects along the largest component of n. Ties go to x, then y, so a chamfer facing
            // (1, 1, 0) takes (z, y).
            glm::vec2 uv = a.x >= a.y && a.x >= a.z ? glm::vec2(p.z, p.y)
                           : a.y >= a.z             ? glm::vec2(p.x, p.z)
                                                    : glm::vec2(p.x, p.y);
            ids.push_back(vertex(p, n, uv * uvScale));
        }
        for (size_t i = 1; i + 1 < ids.size(); ++i) triangle(ids[0], ids[i], ids[i + 1], n);
    }
};

// ---- reading ----

float number(const json& j, const char* key, float fallback, float lo, float hi, const std::string& at) {
    // Only a missing key gives the fallback, which is not range-checked; a key set to null or a
    // string is an error.
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number() || it->get<float>() < lo || it->get<float>() > hi) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", static_cast<double>(lo), static_cast<double>(hi));
        throw DataError(at + "/" + key + ": expected a number from " + range);
    }
    return it->get<float>();
}

template <int N>
glm::vec<N, float> vec(const json& j, const char* key, glm::vec<N, float> fallback, const std::string& at,
                       float lo = -1000, float hi = 1000) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_array() || it->size() != N)
        throw DataError(at + "/" + key + ": expected " + std::to_string(N) + " numbers");
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) {
        const json& x = (*it)[static_cast<size_t>(i)];
        if (!x.is_number() || x.get<float>() < lo || x.get<float>() > hi)
            throw DataError(at + "/" + key + "/" + std::to_string(i) + ": expected a number from " +
                            std::to_string(static_cast<int>(lo)) + " to " +
                            std::to_string(static_cast<int>(hi)));
        v[i] = x.get<float>();
    }
    return v;
}

std::vector<glm::vec2> points(const json& j, const char* key, const std::string& at, size_t least) {
    auto it = j.find(key);
    // least is what the shape needs: 2 points for a lathe profile, 3 for an outline. The upper
    // limit also bounds the repeated scans in triangulate.
    if (it == j.end() || !it->is_array() || it->size() < least || it->size() > 512)
        throw DataError(at + "/" + key + ": expected a list of " + std::to_string(least) +
                        " to 512 [x, y] points");
    std::vector<glm::vec2> out;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& p = (*it)[i];
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            throw DataError(at + "/" + key + "/" + std::to_string(i) + ": expected [x, y]");
        out.emplace_back(p[0].get<float>(), p[1].get<float>());
    }
    return out;
}

// Catches misspelt keys, which would otherwise silently leave a default in place. "shape" must
// already be known to be a string, because the message reads it.
void onlyKeys(const json& j, std::initializer_list<const char*> shapeKeys, const std::string& at) {
    static const char* common[] = {"shape", "position", "rotation", "scale", "color", "uvScale", "comment"};
    for (auto& [k, v] : j.items()) {
        bool ok = std::any_of(std::begin(common), std::end(common), [&](const char* c) { return k == c; }) ||
                  std::any_of(shapeKeys.begin(), shapeKeys.end(), [&](const char* c) { return k == c; });
        if (!ok)
            throw DataError(at + "/" + k + ": unknown key for shape \"" + j["shape"].get<std::string>() +
                            "\"");
    }
}

// ---- shapes ----

void bevelBox(Part& part, glm::vec3 size, float bevel, float uvScale) {
    const glm::vec3 h = size * 0.5f;
    // Keeps the inner box's size positive on each axis: a box 0.5 deep has a half depth of 0.25,
    // so its bevel is at most 0.2475.
    bevel = std::min({bevel, h.x * 0.99f, h.y * 0.99f, h.z * 0.99f});
    const glm::vec3 in = h - glm::vec3(bevel);
    // Every direction d in {-1, 0, 1}³: faces (one axis), edge chamfers (two), corners (three).
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                const glm::ivec3 d(dx, dy, dz);
                const int axes = (dx != 0) + (dy != 0) + (dz != 0);
                // The centre direction has no surface. Without a bevel, chamfers and corners have
                // no area, which leaves 6 faces instead of 26 pieces.
                if (axes == 0 || (axes > 1 && bevel <= 0)) continue;
                std::vector<glm::vec3> pts;
                // The inner box's corners on this side, each pushed out by the bevel along
                // every axis of d.
                for (int s = 0; s < 8; ++s) {
                    glm::vec3 corner;
                    bool fits = true;
                    for (int a = 0; a < 3; ++a) {
                        const float sign = (s >> a) & 1 ? 1.0f : -1.0f;
                        // An axis that is 0 in d accepts both signs, so a face keeps 4 corners, an
                        // edge 2 and a corner 1.
                        if (d[a] != 0 && sign != static_cast<float>(d[a])) fits = false;
                        corner[a] = sign * in[a];
                    }
                    if (!fits) continue;
                    for (int a = 0; a < 3; ++a)
                        if (d[a] != 0) {
                            // Each copy moves along one axis only, so a face gets 4 points, a
                            // chamfer 2 x 2 = 4 and a corner 3.
                            glm::vec3 p = corner;
                            p[a] += static_cast<float>(d[a]) * bevel;
                            // A bevel too small to change the float makes copies coincide. They
                            // are dropped here, and polygon skips a piece left with fewer than 3
                            // points.
                            if (std::find(pts.begin(), pts.end(), p) == pts.end()) pts.push_back(p);
                        }
                }
                part.polygon(pts, glm::vec3(d), uvScale);
            }
}

/// A profile of (radius, height) points from bottom to top, revolved around y.
void lathe(Part& part, const std::vector<glm::vec2>& profile, int segments, bool smooth, float uvScale) {
    const size_t n = profile.size();
    // Normals of each profile edge, in the (radial, y) plane, pointing away from the axis.
    std::vector<glm::vec2> edgeN;
    for (size_t i = 0; i + 1 < n; ++i) {
        const glm::vec2 e = profile[i + 1] - profile[i];
        // For a profile running from bottom to top this turn points outward: a wall going up, (0,
        // 1), gives (1, 0), and a bottom cap going out, (1, 0), gives (0, -1). A repeated point
        // has no direction and gets (1, 0).
        edgeN.push_back(glm::length(e) > 0 ? glm::normalize(glm::vec2(e.y, -e.x)) : glm::vec2(1, 0));
    }
    float rMax = 0;
    for (auto& p : profile) rMax = std::max(rMax, p.x);
    std::vector<float> along(n, 0);
    // Distance walked along the profile, used as v so that unevenly spaced points do not stretch
    // the texture.
    for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + glm::distance(profile[i], profile[i - 1]);
    // The widest ring sets u for all rings, so texture columns line up between bands and narrow
    // toward the axis.
    const float around = 2 * kPi * std::max(rMax, 0.01f);
    // Each band has its own two rings of vertices, so neighbouring bands can have different
    // normals at the edge they share.
    for (size_t i = 0; i + 1 < n; ++i) {
        auto normalAt = [&](size_t pi) {
            // This is flat along the profile only. The normal is still turned with the angle
            // below, so a cylinder's wall shades round while its rims stay sharp.
            if (!smooth) return edgeN[i];
            // An inner point averages the edges before and after it. The index limits keep the
            // lookups in range at the ends, where the next two lines use the single edge there.
            glm::vec2 s = edgeN[std::min(pi, edgeN.size() - 1)] + edgeN[pi > 0 ? pi - 1 : 0];
            if (pi == 0) s = edgeN[0];
            if (pi == n - 1) s = edgeN.back();
            // Edges that double back have opposite normals that cancel out; the band's own normal
            // then takes over.
            return glm::length(s) > 0 ? glm::normalize(s) : edgeN[i];
        };
        const glm::vec2 n0 = normalAt(i), n1 = normalAt(i + 1);
        std::vector<std::uint32_t> lo, hi;
        // The first and last vertex meet at the seam but differ in u, so the texture does not run
        // backwards across the last segment. 16 segments give 17 vertices per ring.
        for (int s = 0; s <= segments; ++s) {
            const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float c = std::cos(a), si = std::sin(a);
            const float u = static_cast<float>(s) / static_cast<float>(segments) * around * uvScale;
            lo.push_back(part.vertex({profile[i].x * c, profile[i].y, profile[i].x * si},
                                     {n0.x * c, n0.y, n0.x * si}, {u, along[i] * uvScale}));
            hi.push_back(part.vertex({profile[i + 1].x * c, profile[i + 1].y, profile[i + 1].x * si},
                                     {n1.x * c, n1.y, n1.x * si}, {u, along[i + 1] * uvScale}));
        }
        for (int s = 0; s < segments; ++s) {
            const float a = 2 * kPi * (static_cast<float>(s) + 0.5f) / static_cast<float>(segments);
            const glm::vec3 out(edgeN[i].x * std::cos(a), edgeN[i].y, edgeN[i].x * std::sin(a));
            // Where one ring lies on the axis, one of these two triangles has no area and
            // triangle() drops it.
            part.triangle(lo[s], lo[s + 1], hi[s + 1], out);
            part.triangle(lo[s], hi[s + 1], hi[s], out);
        }
    }
}

// Signed area, positive for counter-clockwise points; the last point joins the first. The square
// (0,0), (1,0), (1,1), (0,1) gives (0 + 1 + 1 + 0) / 2 = 1.
float area(const std::vector<glm::vec2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const glm::vec2 &u = p[i], &v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

/// Ear clipping of a simple polygon (counter-clockwise); returns index triples.
std::vector<std::uint32_t> triangulate(const std::vector<glm::vec2>& p) {
    // idx is the ring of points not yet cut off. Each ear removes one, so n points give n - 2
    // triangles when clipping completes.
    std::vector<std::uint32_t> idx(p.size()), out;
    for (size_t i = 0; i < p.size(); ++i) idx[i] = static_cast<std::uint32_t>(i);
    auto cross = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        // Twice the signed area of a, b, c: positive when c lies to the left of the line from a to
        // b.
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    size_t guard = 0;
    while (idx.size() > 3 && guard++ < p.size() * p.size()) {
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            const auto a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
            // Reflex and straight corners cannot be ears.
            if (cross(p[a], p[b], p[c]) <= 1e-9f) continue;
            bool inside = false;
            for (auto q : idx) {
                if (q == a || q == b || q == c) continue;
                // A point on the border counts as inside. In the L (0,0), (2,0), (2,1), (1,1),
                // (1,2), (0,2), corner (0,0) is rejected because (1,1) lies on the cut from (2,0)
                // to (0,2); corner (2,0) becomes the first ear.
                if (cross(p[a], p[b], p[q]) >= 0 && cross(p[b], p[c], p[q]) >= 0 &&
                    cross(p[c], p[a], p[q]) >= 0) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.insert(out.end(), {a, b, c});
            idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not simple: what is left is dropped
    }
    if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
    return out;
}

/// An outline in x-y extruded along z over `depth`, centred.
void extrude(Part& part, std::vector<glm::vec2> outline, float depth, float uvScale) {
    // Both triangulate and the wall normals below depend on counter-clockwise order.
    if (area(outline) < 0) std::reverse(outline.begin(), outline.end());
    const float z = depth * 0.5f;
    // One triangulation serves both caps; triangle() sets the winding to suit each side.
    const auto tris = triangulate(outline);
    for (float side : {1.0f, -1.0f}) {
        std::vector<std::uint32_t> ids;
        for (auto& q : outline) ids.push_back(part.vertex({q.x, q.y, side * z}, {0, 0, side}, q * uvScale));
        for (size_t t = 0; t + 2 < tris.size(); t += 3)
            part.triangle(ids[tris[t]], ids[tris[t + 1]], ids[tris[t + 2]], {0, 0, side});
    }
    // Distance around the outline, carried from wall to wall so the texture continues past
    // corners. Walls have their own 4 vertices because the caps' normals point along z.
    float run = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const glm::vec2 e = b - a;
        // A repeated point, such as a closing copy of the first, has no wall.
        if (glm::length(e) <= 0) continue;
        const glm::vec3 n(e.y, -e.x, 0);
        const float r2 = run + glm::length(e);
        const auto v0 = part.vertex({a.x, a.y, -z}, n, glm::vec2(run, -z) * uvScale);
        const auto v1 = part.vertex({b.x, b.y, -z}, n, glm::vec2(r2, -z) * uvScale);
        const auto v2 = part.vertex({b.x, b.y, z}, n, glm::vec2(r2, z) * uvScale);
        const auto v3 = part.vertex({a.x, a.y, z}, n, glm::vec2(run, z) * uvScale);
        part.triangle(v0, v1, v2, n);
        part.triangle(v0, v2, v3, n);
        run = r2;
    }
}

// Builds the shape around its own origin, then colours and places it. The shape name is checked
// first because onlyKeys quotes it, and each branch checks its keys before reading its own values.
Part buildPart(const json& j, const std::string& at) {
    if (!j.is_object()) throw DataError(at + ": a part is an object");
    auto sh = j.find("shape");
    if (sh == j.end() || !sh->is_string())
        throw DataError(at + "/shape: expected \"box\", \"cylinder\", \"sphere\", \"lathe\" or \"extrude\"");
    const std::string shape = sh->get<std::string>();
    Part part;
    const float uvScale = number(j, "uvScale", 1, 0.001f, 1000, at);
    if (shape == "box") {
        onlyKeys(j, {"size", "bevel"}, at);
        bevelBox(part, vec<3>(j, "size", glm::vec3(1), at, 0.0001f, 1000),
                 number(j, "bevel", 0.03f, 0, 100, at), uvScale);
    } else if (shape == "cylinder") {
        onlyKeys(j, {"radius", "height", "segments", "bevel", "radiusTop"}, at);
        const float r = number(j, "radius", 0.5f, 0.0001f, 1000, at);
        const float rt = number(j, "radiusTop", r, 0, 1000, at);
        const float hh = number(j, "height", 1, 0.0001f, 1000, at) * 0.5f;
        // The fraction is cut off: 12.7 segments become 12.
        const int seg = static_cast<int>(number(j, "segments", 16, 3, 128, at));
        // The limits keep the two bevels from meeting. The defaults give the profile (0,-0.5),
        // (0.48,-0.5), (0.5,-0.48), (0.5,0.48), (0.48,0.5), (0,0.5), which starts and ends on the
        // axis so that both ends are closed.
        const float b = std::min({number(j, "bevel", 0.02f, 0, 100, at), r * 0.5f, hh * 0.5f});
        std::vector<glm::vec2> prof = {{0, -hh}};
        if (b > 0)
            prof.insert(prof.end(), {{r - b, -hh}, {r, -hh + b}, {rt, hh - b}, {std::max(rt - b, 0.0f), hh}});
        else
            prof.insert(prof.end(), {{r, -hh}, {rt, hh}});
        prof.push_back({0, hh});
        lathe(part, prof, seg, false, uvScale);
    } else if (shape == "sphere") {
        onlyKeys(j, {"radius", "segments"}, at);
        const float r = number(j, "radius", 0.5f, 0.0001f, 1000, at);
        const int seg = static_cast<int>(number(j, "segments", 16, 4, 128, at));
        std::vector<glm::vec2> prof;
        // 16 segments give 8 rings from pole to pole; 4 segments give the minimum of 3.
        const int rings = std::max(3, seg / 2);
        for (int i = 0; i <= rings; ++i) {
            const float a = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rings);
            prof.push_back({r * std::cos(a), r * std::sin(a)});
        }
        // The float cosine at the poles is not exactly 0. Exact zeros close the poles and let
        // triangle() drop the collapsed triangles.
        prof.front().x = prof.back().x = 0;
        lathe(part, prof, seg, true, uvScale);
    } else if (shape == "lathe") {
        onlyKeys(j, {"profile", "segments", "smooth"}, at);
        auto prof = points(j, "profile", at, 2);
        for (size_t i = 0; i < prof.size(); ++i)
            if (prof[i].x < 0)
                throw DataError(at + "/profile/" + std::to_string(i) + ": the radius must be at least 0");
        bool smooth = false;
        if (auto it = j.find("smooth"); it != j.end()) {
            if (!it->is_boolean()) throw DataError(at + "/smooth: expected true or false");
            smooth = it->get<bool>();
        }
        lathe(part, prof, static_cast<int>(number(j, "segments", 16, 3, 128, at)), smooth, uvScale);
    } else if (shape == "extrude") {
        onlyKeys(j, {"outline", "depth"}, at);
        auto outline = points(j, "outline", at, 3);
        // Points on one line pass the count of 3 but leave nothing to fill.
        if (std::abs(area(outline)) < 1e-8f) throw DataError(at + "/outline: encloses no area");
        extrude(part, outline, number(j, "depth", 0.1f, 0.0001f, 1000, at), uvScale);
    } else {
        throw DataError(at + "/shape: expected \"box\", \"cylinder\", \"sphere\", \"lathe\" or \"extrude\"");
    }
    if (auto it = j.find("color"); it != j.end()) {
        // Three components get alpha 255, and a list of any other length but 4 is rejected by
        // vec<3>. [160, 110, 60] becomes about (0.63, 0.43, 0.24, 1).
        const glm::vec4 c = it->size() == 4 ? vec<4>(j, "color", glm::vec4(255), at, 0, 255)
                                            : glm::vec4(vec<3>(j, "color", glm::vec3(255), at, 0, 255), 255);
        part.color = c / 255.0f;
    }
    // Placement: scale, then rotation (z, then x, then y, as in scene files), then position.
    const glm::vec3 pos = vec<3>(j, "position", glm::vec3(0), at);
    const glm::vec3 rot = glm::radians(vec<3>(j, "rotation", glm::vec3(0), at, -3600, 3600));
    const glm::vec3 scl = vec<3>(j, "scale", glm::vec3(1), at, -1000, 1000);
    // A zero axis would flatten the part and make the normals below divide by zero.
    if (scl.x == 0 || scl.y == 0 || scl.z == 0) throw DataError(at + "/scale: no axis may be 0");
    const glm::quat q = glm::angleAxis(rot.y, glm::vec3(0, 1, 0)) *
                        glm::angleAxis(rot.x, glm::vec3(1, 0, 0)) * glm::angleAxis(rot.z, glm::vec3(0, 0, 1));
    const bool mirrored = scl.x * scl.y * scl.z < 0;
    for (auto& p : part.m.positions) p = pos + q * (p * scl);
    // Dividing by the scale keeps normals perpendicular to stretched surfaces: with scale (2, 1,
    // 1), the direction (1, 1, 0) becomes (0.5, 1, 0) before normalising.
    for (auto& n : part.m.normals) n = glm::normalize(q * (n / scl));
    // One or three negative axes reverse the winding, so two corners of each triangle are swapped
    // back. Two negative axes amount to a half turn and need no swap.
    if (mirrored)
        for (size_t t = 0; t + 2 < part.m.indices.size(); t += 3)
            std::swap(part.m.indices[t + 1], part.m.indices[t + 2]);
    return part;
}

void appendNumber(std::string& out, float v) {
    if (std::abs(v) < 5e-6f) v = 0;  // no "-0"
    char buf[32];
    // Five significant digits: 0.123456 is written as 0.12346.
    std::snprintf(buf, sizeof buf, "%.5g", static_cast<double>(v));
    out += buf;
}

}  // namespace

Mesh meshFromRecipe(const json& recipe, std::string name) {
    if (!recipe.is_object()) throw DataError("/: a mesh recipe is an object");
    for (auto& [k, v] : recipe.items())
        if (k != "parts" && k != "comment") throw DataError("/" + k + ": unknown key");
    auto parts = recipe.find("parts");
    if (parts == recipe.end() || !parts->is_array() || parts->empty() || parts->size() > 256)
        throw DataError("/parts: expected a list of 1 to 256 parts");
    Mesh out;
    out.name = std::move(name);
    for (size_t i = 0; i < parts->size(); ++i) {
        Part p = buildPart((*parts)[i], "/parts/" + std::to_string(i));
        // Must be read before this part's positions are added: with 24 vertices already there, the
        // part's index 0 becomes 24.
        const auto base = static_cast<std::uint32_t>(out.positions.size());
        out.positions.insert(out.positions.end(), p.m.positions.begin(), p.m.positions.end());
        out.normals.insert(out.normals.end(), p.m.normals.begin(), p.m.normals.end());
        out.uvs.insert(out.uvs.end(), p.m.uvs.begin(), p.m.uvs.end());
        out.colors.insert(out.colors.end(), p.m.positions.size(), p.color);
        for (auto idx : p.m.indices) out.indices.push_back(base + idx);
        // Tested after adding, so the excess is at most one part. A lathe of 512 points and 128
        // segments has 511 x 2 x 129 = 131838 vertices: one fits, a second is refused.
        if (out.positions.size() > kMaxVertices)
            throw DataError("/parts/" + std::to_string(i) + ": the mesh grows past " +
                            std::to_string(kMaxVertices) + " vertices");
    }
    return out;
}

std::string meshToText(const Mesh& m) {
    std::string s = "{";
    // Writes one flat array. each(i) prints the components of item i with the commas inside it,
    // and list adds those between items, so two vertices give six numbers under "positions".
    auto list = [&](const char* key, auto&& each, size_t n, bool last = false) {
        s += "\"";
        s += key;
        s += "\":[";
        for (size_t i = 0; i < n; ++i) {
            if (i) s += ",";
            each(i);
        }
        s += last ? "]" : "],\n";
    };
    list(
        "positions",
        [&](size_t i) {
            for (int a = 0; a < 3; ++a) {
                if (a) s += ",";
                appendNumber(s, m.positions[i][a]);
            }
        },
        m.positions.size());
    list(
        "normals",
        [&](size_t i) {
            for (int a = 0; a < 3; ++a) {
                if (a) s += ",";
                appendNumber(s, m.normals[i][a]);
            }
        },
        m.normals.size());
    list(
        "uvs",
        [&](size_t i) {
            for (int a = 0; a < 2; ++a) {
                if (a) s += ",";
                appendNumber(s, m.uvs[i][a]);
            }
        },
        m.uvs.size());
    list(
        "colors",
        [&](size_t i) {
            for (int a = 0; a < 4; ++a) {
                if (a) s += ",";
                appendNumber(s, m.colors[i][a]);
            }
        },
        m.colors.size());
    // JSON allows no comma after the final array, hence last = true.
    list(
        "indices", [&](size_t i) { s += std::to_string(m.indices[i]); }, m.indices.size(), true);
    s += "}\n";
    return s;
}

}  // namespace rd::meshgen
