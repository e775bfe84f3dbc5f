/*
 * Generates the vertices and triangle indices of each primitive from formulas, with buildMesh
 * choosing the builder. The builders append to one MeshData through addVertex, addTriangle and
 * addQuad, and the round shapes find neighbouring vertices by counting back from the index just
 * returned, so the order of the addVertex calls matters. Positions are repeated wherever two faces
 * need different normals, UVs or tints, as at box edges, cap rims and the seam of a round side.
 */
#include "app/desktop/meshes.h"

#include <cmath>

namespace carpark::desktop {

using platform::Color;
using platform::MeshKind;
using platform::Vec2;
using platform::Vec3;

namespace {

constexpr float kPi = 3.14159265358979f;
// A multiple of 4, so the round shapes have vertices exactly on both axes and reach their full
// width. It must also stay even for the wheel, whose spokes and gaps take alternate segments.
constexpr int kSegments = 20;
// The alpha is a mixing weight, not opacity: 1 shows the material's colour, 0 keeps the tint's
// own.
const Color kPaint{1, 1, 1, 1};
const Color kTyre{0.07f, 0.07f, 0.08f, 0};
const Color kRimShadow{0.16f, 0.16f, 0.17f, 0};

// Returns the new vertex's index. Consecutive calls give consecutive indices, which the strips
// below rely on.
std::uint32_t addVertex(MeshData& m, Vec3 p, Vec3 n, Vec2 uv, Color tint = kPaint) {
    m.vertices.push_back({p, n, uv, tint});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

void addTriangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
}

/// A flat quad p0 p1 p2 p3 (in order around it) with one normal.
void addQuad(MeshData& m, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 n, Color tint = kPaint) {
    // The corners get their own vertices, so the normal stays flat and the texture covers the quad
    // once. The split runs from p0 to p2, so the points must follow the edge; a crossed order
    // would fold the quad.
    auto a = addVertex(m, p0, n, {0, 0}, tint);
    auto b = addVertex(m, p1, n, {1, 0}, tint);
    auto c = addVertex(m, p2, n, {1, 1}, tint);
    auto d = addVertex(m, p3, n, {0, 1}, tint);
    addTriangle(m, a, b, c);
    addTriangle(m, a, c, d);
}

MeshData box() {
    MeshData m;
    const float h = 0.5f;
    addQuad(m, {-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});      // top
    addQuad(m, {-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0}); // bottom
    addQuad(m, {-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0}); // left
    addQuad(m, {h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});      // right
    addQuad(m, {h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});      // front
    addQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1}); // back
    return m;
}

MeshData plane() {
    MeshData m;
    const float h = 0.5f;
    addQuad(m, {-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, {0, 1, 0});
    return m;
}

/// A disc facing n at height y along the Y axis (caps of cylinders and cones).
void addDiscY(MeshData& m, float y, float radius, Vec3 n) {
    auto centre = addVertex(m, {0, y, 0}, n, {0.5f, 0.5f});
    // One step more than there are segments: the last rim vertex closes the circle on the first.
    // The UVs trace a circle inside the unit square whatever the radius.
    for (int i = 0; i <= kSegments; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / kSegments;
        float c = std::cos(a), s = std::sin(a);
        auto v = addVertex(m, {c * radius, y, s * radius}, n, {0.5f + c * 0.5f, 0.5f + s * 0.5f});
        if (i > 0) {
            addTriangle(m, centre, v - 1, v);
        }
    }
}

MeshData cylinder() {
    MeshData m;
    const float r = 0.5f;
    // The last column lies on the first but has u = 1. Sharing the first would make the last
    // segment run its texture backwards from 0.95 to 0.
    for (int i = 0; i <= kSegments; ++i) {
        float u = static_cast<float>(i) / kSegments;
        float a = 2 * kPi * u;
        Vec3 n{std::cos(a), 0, std::sin(a)};
        auto lo = addVertex(m, {n.x * r, -0.5f, n.z * r}, n, {u, 0});
        auto hi = addVertex(m, {n.x * r, 0.5f, n.z * r}, n, {u, 1});
        if (i > 0) {
            // lo - 2 and hi - 2 are the previous column. At i = 1, lo is 2 and hi is 3, giving
            // triangles 0 2 3 and 0 3 1.
            addTriangle(m, lo - 2, lo, hi);
            addTriangle(m, lo - 2, hi, hi - 2);
        }
    }
    addDiscY(m, 0.5f, r, {0, 1, 0});
    addDiscY(m, -0.5f, r, {0, -1, 0});
    return m;
}

MeshData cone() {
    MeshData m;
    const float r = 0.5f;
    // The side normal leans up by the slope: radius 0.5 over height 1.
    const float ny = r / std::sqrt(1 + r * r);
    // ny is about 0.447 and nr about 0.894, so n has unit length for every angle.
    const float nr = 1 / std::sqrt(1 + r * r);
    for (int i = 0; i <= kSegments; ++i) {
        float u = static_cast<float>(i) / kSegments;
        float a = 2 * kPi * u;
        float c = std::cos(a), s = std::sin(a);
        Vec3 n{c * nr, ny, s * nr};
        auto base = addVertex(m, {c * r, -0.5f, s * r}, n, {u, 0});
        // The tip is repeated for each column because each direction needs its own normal there;
        // one shared tip could hold only one.
        auto tip = addVertex(m, {0, 0.5f, 0}, n, {u, 1});
        if (i > 0) {
            addTriangle(m, base - 2, base, tip);
        }
    }
    addDiscY(m, -0.5f, r, {0, -1, 0});
    return m;
}

MeshData sphere() {
    MeshData m;
    const int rings = 12;
    const int sectors = 20; // a multiple of 4, so the mesh reaches its full width on X and Z
    for (int y = 0; y <= rings; ++y) {
        float v = static_cast<float>(y) / rings;
        // phi runs from the bottom pole (y = -0.5) to the top, so v rises with height.
        float phi = kPi * v;
        for (int x = 0; x <= sectors; ++x) {
            float u = static_cast<float>(x) / sectors;
            float theta = 2 * kPi * u;
            Vec3 n{std::sin(phi) * std::cos(theta), -std::cos(phi),
                   std::sin(phi) * std::sin(theta)};
            addVertex(m, n * 0.5f, n, {u, v});
        }
    }
    // A row holds 21 vertices for 20 sectors, the seam being stored twice. For y = 1, x = 1, a is
    // 22, with 43 above it, 44 above and to the right, and 23 beside it.
    const auto row = static_cast<std::uint32_t>(sectors + 1);
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(rings); ++y) {
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(sectors); ++x) {
            std::uint32_t a = y * row + x;
            addTriangle(m, a, a + row, a + row + 1);
            addTriangle(m, a, a + row + 1, a + 1);
        }
    }
    return m;
}

MeshData arrow() {
    // Outline in XZ, counter-clockwise seen from above: shaft then head.
    const std::vector<Vec2> outline{{-0.2f, -0.5f}, {0.2f, -0.5f},  {0.2f, 0.05f}, {0.5f, 0.05f},
                                    {0, 0.5f},      {-0.5f, 0.05f}, {-0.2f, 0.05f}};
    const float h = 0.1f;
    MeshData m;
    // The two flat faces have separate vertices, as their normals are opposite. Each is the same
    // outline, with its y used as Z.
    for (float y : {h, -h}) {
        Vec3 n{0, y > 0 ? 1.0f : -1.0f, 0};
        std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
        for (Vec2 p : outline) {
            addVertex(m, {p.x, y, p.y}, n, {p.x + 0.5f, p.y + 0.5f});
        }
        // Shaft quad and head triangle.
        addTriangle(m, base + 0, base + 1, base + 2);
        addTriangle(m, base + 0, base + 2, base + 6);
        addTriangle(m, base + 3, base + 4, base + 5);
    }
    for (std::size_t i = 0; i < outline.size(); ++i) {
        Vec2 a = outline[i];
        // The remainder joins the last point back to the first, closing the wall.
        Vec2 b = outline[(i + 1) % outline.size()];
        Vec2 d = b - a;
        // The edge turned a quarter outwards: the back edge has d = (0.4, 0), which gives the
        // normal (0, 0, -1).
        Vec3 n = platform::normalize({d.y, 0, -d.x});
        addQuad(m, {a.x, -h, a.y}, {b.x, -h, b.y}, {b.x, h, b.y}, {a.x, h, a.y}, n);
    }
    return m;
}

/// A ring on the X axle at x, between two radii, facing +X or -X.
void addRingX(MeshData& m, float x, float r0, float r1, float side, Color tint, int from = 0,
              int step = 1) {
    Vec3 n{side, 0, 0};
    // from and step choose the segments: 0 and 2 draw the even ones, 1 and 2 the odd ones, the
    // defaults a full ring. With r0 = 0 the quads shrink to triangles meeting at the axle.
    for (int i = from; i < kSegments; i += step) {
        float a0 = 2 * kPi * static_cast<float>(i) / kSegments;
        float a1 = 2 * kPi * static_cast<float>(i + 1) / kSegments;
        auto p = [&](float r, float a) { return Vec3{x, std::cos(a) * r, std::sin(a) * r}; };
        addQuad(m, p(r0, a0), p(r0, a1), p(r1, a1), p(r1, a0), n, tint);
    }
}

MeshData wheel() {
    MeshData m;
    const float r = 0.5f;
    const float rim = 0.34f;
    // Tread.
    for (int i = 0; i <= kSegments; ++i) {
        float u = static_cast<float>(i) / kSegments;
        float a = 2 * kPi * u;
        Vec3 n{0, std::cos(a), std::sin(a)};
        auto lo = addVertex(m, {-0.5f, n.y * r, n.z * r}, n, {u, 0}, kTyre);
        auto hi = addVertex(m, {0.5f, n.y * r, n.z * r}, n, {u, 1}, kTyre);
        if (i > 0) {
            addTriangle(m, lo - 2, lo, hi);
            addTriangle(m, lo - 2, hi, hi - 2);
        }
    }
    for (float side : {1.0f, -1.0f}) {
        // The rings touch at radii 0.09, 0.27 and 0.34 and differ in depth: the sidewall at 0.5,
        // the hub at 0.485, the lip and spokes at 0.48 and the dark gaps at 0.45.
        float x = 0.5f * side;
        addRingX(m, x, rim, r, side, kTyre);                      // sidewall
        addRingX(m, x * 0.96f, 0.27f, rim, side, kPaint);         // rim lip
        addRingX(m, x * 0.96f, 0.09f, 0.27f, side, kPaint, 0, 2); // spokes
        addRingX(m, x * 0.9f, 0.09f, 0.27f, side, kRimShadow, 1, 2);
        addRingX(m, x * 0.97f, 0.0f, 0.09f, side, kPaint); // hub
    }
    return m;
}

MeshData capsule() {
    // A sphere split at its equator, the halves moved apart by the straight part's length.
    MeshData m;
    const int rings = 12;   // even, so one ring lies on the equator
    const int sectors = 20; // a multiple of 4, so the mesh reaches its full width on X and Z
    const float r = 0.5f, halfStraight = 0.5f;
    // Two more rows than rings, 14 in all: the poles count as rows, and so does the second copy of
    // the equator.
    for (int y = 0; y <= rings + 1; ++y) {
        // Ring rings/2 appears twice: once ending the lower half, once starting the upper.
        int ring = y <= rings / 2 ? y : y - 1;
        float phi = kPi * static_cast<float>(ring) / rings;
        // Rows 6 and 7 are both the equator, moved to y = -0.5 and y = 0.5. Their normals are
        // equally horizontal, so the band between them becomes the straight side.
        float shift = y <= rings / 2 ? -halfStraight : halfStraight;
        for (int x = 0; x <= sectors; ++x) {
            float u = static_cast<float>(x) / sectors;
            float theta = 2 * kPi * u;
            Vec3 n{std::sin(phi) * std::cos(theta), -std::cos(phi),
                   std::sin(phi) * std::sin(theta)};
            Vec3 p = n * r + Vec3{0, shift, 0};
            // p.y runs from -1 to 1, so v follows the height and the texture does not bunch up at
            // the doubled equator.
            addVertex(m, p, n, {u, (p.y + 1) / 2});
        }
    }
    const auto row = static_cast<std::uint32_t>(sectors + 1);
    // 13 bands, one more than the sphere has, for the straight part.
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(rings + 1); ++y) {
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(sectors); ++x) {
            std::uint32_t a = y * row + x;
            addTriangle(m, a, a + row, a + row + 1);
            addTriangle(m, a, a + row + 1, a + 1);
        }
    }
    return m;
}

} // namespace

MeshData buildMesh(MeshKind kind) {
    switch (kind) {
    case MeshKind::Box:
        return box();
    case MeshKind::Cylinder:
        return cylinder();
    case MeshKind::Sphere:
        return sphere();
    case MeshKind::Plane:
        return plane();
    case MeshKind::Arrow:
        return arrow();
    case MeshKind::Wheel:
        return wheel();
    case MeshKind::Cone:
        return cone();
    case MeshKind::Capsule:
        return capsule();
    }
    // Reached only by a value outside the cases above; the caller still gets a mesh it can draw.
    return box();
}

} // namespace carpark::desktop
