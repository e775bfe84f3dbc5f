/*
 * Builds each primitive mesh with buildMesh and checks its geometry. One table holds the expected
 * box of each shape and whether it is convex. The first two tests walk that table for index, size
 * and normal rules, and the others look at what is particular to the plane, the arrow and the
 * wheel.
 */
#include "app/desktop/meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using carpark::desktop::buildMesh;
using carpark::desktop::MeshData;
using platform::MeshKind;
using platform::Vec3;

struct Case {
    MeshKind kind;
    const char* name;
    Vec3 halfExtent; // the mesh's bounding box reaches exactly this far on each axis
    bool convex;     // every normal points away from the centre
};

// Shapes fill a box one unit wide centred on the origin, apart from the flat plane, the thin arrow
// and the capsule, which is 2 units tall. The two marked false are left out of the outward normal
// test.
const Case kCases[] = {
    {MeshKind::Box, "Box", {0.5f, 0.5f, 0.5f}, true},
    {MeshKind::Cylinder, "Cylinder", {0.5f, 0.5f, 0.5f}, true},
    {MeshKind::Sphere, "Sphere", {0.5f, 0.5f, 0.5f}, true},
    {MeshKind::Plane, "Plane", {0.5f, 0.0f, 0.5f}, false},
    {MeshKind::Arrow, "Arrow", {0.5f, 0.1f, 0.5f}, false},
    {MeshKind::Wheel, "Wheel", {0.5f, 0.5f, 0.5f}, true},
    {MeshKind::Cone, "Cone", {0.5f, 0.5f, 0.5f}, true},
    {MeshKind::Capsule, "Capsule", {0.5f, 1.0f, 0.5f}, true},
};

TEST(Meshes, EveryPrimitiveIsWellFormedAndFillsItsDeclaredBox) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MeshData m = buildMesh(c.kind);
        ASSERT_FALSE(m.vertices.empty());
        // Indices are read in threes, one triangle each, so a remainder would mean a cut-off
        // triangle.
        ASSERT_EQ(m.indices.size() % 3, 0u);
        for (auto i : m.indices) {
            ASSERT_LT(i, m.vertices.size());
        }
        // The box starts inside out, so that the first vertex replaces both corners whatever its
        // position.
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const auto& v : m.vertices) {
            EXPECT_NEAR(platform::length(v.normal), 1.0f, 1e-3f);
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y),
                  std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y),
                  std::max(hi.z, v.position.z)};
        }
        EXPECT_NEAR(hi.x, c.halfExtent.x, 1e-3f);
        EXPECT_NEAR(hi.y, c.halfExtent.y, 1e-3f);
        EXPECT_NEAR(hi.z, c.halfExtent.z, 1e-3f);
        EXPECT_NEAR(lo.x, -c.halfExtent.x, 1e-3f);
        EXPECT_NEAR(lo.y, -c.halfExtent.y, 1e-3f);
        EXPECT_NEAR(lo.z, -c.halfExtent.z, 1e-3f);
    }
}

TEST(Meshes, ClosedShapesHaveOutwardNormals) {
    // Inward normals light a shape from the wrong side; the drawer relies on these.
    for (const Case& c : kCases) {
        if (!c.convex) {
            continue;
        }
        SCOPED_TRACE(c.name);
        MeshData m = buildMesh(c.kind);
        for (const auto& v : m.vertices) {
            // With the origin at the centre of a convex shape, an outward normal never points back
            // towards it. On the box, the corner (0.5, 0.5, 0.5) with normal (0, 1, 0) gives 0.5;
            // an inward normal would give -0.5.
            EXPECT_GE(platform::dot(v.normal, v.position), -1e-4f);
        }
    }
}

TEST(Meshes, PlaneAndArrowFaceUp) {
    for (const auto& v : buildMesh(MeshKind::Plane).vertices) {
        EXPECT_EQ(v.normal, (Vec3{0, 1, 0}));
    }
    // The arrow points along +Z: its tip is the only point at z = 0.5.
    MeshData arrow = buildMesh(MeshKind::Arrow);
    for (const auto& v : arrow.vertices) {
        if (v.position.z > 0.49f) {
            EXPECT_NEAR(v.position.x, 0.0f, 1e-4f);
        }
    }
}

TEST(Meshes, WheelHasADarkTyreAroundAPaintedRim) {
    MeshData m = buildMesh(MeshKind::Wheel);
    int tyre = 0, paint = 0;
    for (const auto& v : m.vertices) {
        // The distance from the axle, which runs along X, so x is left out.
        float r = std::sqrt(v.position.y * v.position.y + v.position.z * v.position.z);
        // A tint alpha of exactly 0 marks the tyre's vertices; the rest belong to the painted rim.
        if (v.tint.a == 0.0f) {
            ++tyre;
            EXPECT_LT(v.tint.r, 0.3f);
        } else {
            ++paint;
            // The painted rim sits inside the tyre.
            EXPECT_LT(r, 0.35f);
        }
    }
    // Both parts must occur, or the checks in the loop would pass for a wheel made of one part
    // alone.
    EXPECT_GT(tyre, 0);
    EXPECT_GT(paint, 0);
}

} // namespace
