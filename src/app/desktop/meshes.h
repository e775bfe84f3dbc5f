#pragma once
// The primitive meshes on the CPU. Every primitive fits the unit cube centred on the origin:
// Box 1x1x1; Cylinder and Cone of diameter 1 and height 1 along Y (the cone's tip up); Sphere of
// diameter 1; Plane 1x1 in XZ facing +Y; Arrow flat in XZ pointing +Z, 0.2 thick; Wheel of
// diameter 1 and width 1 on the X axle, a dark tyre around a rim in the material's colour.
// The Capsule matches the capsule collider's defaults instead: diameter 1, height 2 along Y.
#include "platform/math.h"
#include "platform/render.h"

#include <cstdint>
#include <vector>

namespace carpark::desktop {

struct Vertex {
    platform::Vec3 position;
    platform::Vec3 normal;
    platform::Vec2 uv;
    /// Drawn colour = mix(tint.rgb, material colour, tint.a): tyres keep their own dark colour.
    platform::Color tint{1, 1, 1, 1};
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices; // triangles
};

MeshData buildMesh(platform::MeshKind kind);

} // namespace carpark::desktop
