#include "app/desktop/scene_renderer.h"

#include "app/desktop/assets.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace carpark::desktop {

using platform::Color;
using platform::Quat;
using platform::Vec3;

namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_tint;
// Per instance: the model matrix, the normal matrix, then the material.
layout(location = 4) in mat4 i_model;
layout(location = 8) in vec3 i_normal0;
layout(location = 9) in vec3 i_normal1;
layout(location = 10) in vec3 i_normal2;
layout(location = 11) in vec4 i_color;
layout(location = 12) in vec4 i_emission; // rgb, strength
layout(location = 13) in vec4 i_uv;       // texture offset, world tile
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform vec3 u_lightDir;
uniform float u_shadowNormalOffset; // world units
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_tint;
out vec4 v_light;
flat out vec4 v_color;
flat out vec4 v_emission;
flat out vec3 v_uvParams;
void main() {
    vec4 world = i_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = mat3(i_normal0, i_normal1, i_normal2) * a_normal;
    v_uv = a_uv;
    v_tint = a_tint;
    // The shadow lookup starts a little off the surface, along its normal, and further the more
    // the surface turns from the light: the map's texels then never lie in front of the very
    // surface they were rendered from, which is what speckles curved and sloping faces.
    vec3 n = normalize(v_normal);
    float facing = clamp(dot(n, -u_lightDir), 0.0, 1.0);
    v_light = u_lightViewProj * vec4(world.xyz + n * u_shadowNormalOffset * (2.0 - facing), 1.0);
    v_color = i_color;
    v_emission = i_emission;
    v_uvParams = i_uv.xyz;
    gl_Position = u_viewProj * world;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_tint;
in vec4 v_light;
flat in vec4 v_color;
flat in vec4 v_emission;
flat in vec3 v_uvParams;
uniform sampler2D u_texture;
uniform float u_alphaTest;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform sampler2DShadow u_shadow;
uniform float u_shadowOn;
uniform float u_shadowTexel;
uniform float u_shadowSoft;
uniform float u_shadowBias; // depth units
uniform vec3 u_cameraPos;
uniform float u_fogDensity;
uniform vec3 u_fogColor;
out vec4 o_color;

// Linear to 0.75, then easing into white at 1.25 instead of clipping at 1: a strongly lit face
// of a saturated paint (pure blue, say) still reads brighter than a less lit one.
vec3 shoulder(vec3 x) {
    vec3 s = clamp((x - 0.75) / 0.5, 0.0, 1.0);
    return mix(x, 0.75 + 0.25 * (1.0 - (1.0 - s) * (1.0 - s)), step(0.75, x));
}

float shadowAt(vec3 n) {
    if (u_shadowOn < 0.5) return 1.0;
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    p.z -= u_shadowBias;
    // One filtered tap compares a 2x2 block of texels; a software renderer pays for each.
    if (u_shadowSoft < 0.5) return texture(u_shadow, p);
    // Four filtered taps half a texel apart: each compares a 2x2 block, so 4x4 texels soften
    // the edge at a quarter of the cost of sampling them one by one.
    float h = 0.5 * u_shadowTexel;
    float s = texture(u_shadow, vec3(p.xy + vec2(-h, -h), p.z)) + texture(u_shadow, vec3(p.xy + vec2(h, -h), p.z)) +
              texture(u_shadow, vec3(p.xy + vec2(-h, h), p.z)) + texture(u_shadow, vec3(p.xy + vec2(h, h), p.z));
    return s * 0.25;
}

void main() {
    vec3 n = normalize(v_normal);
    vec2 uv = v_uv;
    float worldTile = v_uvParams.z;
    if (worldTile > 0.0) {
        // Ground-like textures tile in world space, so a stretched box keeps its grain.
        vec3 a = abs(n);
        uv = (a.y >= max(a.x, a.z) ? v_world.xz : (a.x >= a.z ? v_world.zy : v_world.xy)) / worldTile;
    }
    vec4 tex = texture(u_texture, uv + v_uvParams.xy);
    float alpha = v_color.a * tex.a;
#ifdef ALPHA_TEST
    // Only decals and see-through materials pay for this: a discard anywhere in a shader turns
    // off early depth testing, which software renderers lean on.
    if (alpha < u_alphaTest) discard;
#endif
    vec3 base = mix(v_tint.rgb, v_color.rgb, v_tint.a) * tex.rgb;
    float ndl = max(dot(n, -u_lightDir), 0.0);
    float sh = shadowAt(n);
    vec3 view = normalize(u_cameraPos - v_world);
    vec3 h = normalize(view - u_lightDir);
    float spec = pow(max(dot(n, h), 0.0), 64.0) * 0.18 * sh * step(0.0, ndl);
    vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
    vec3 lit = shoulder(base * (ambient + u_lightColor * ndl * sh) + u_lightColor * spec * v_tint.a);
    float e = v_emission.a;
    lit = mix(lit, v_emission.rgb, clamp(e, 0.0, 1.0)) + v_emission.rgb * max(e - 1.0, 0.0);
    float d = length(v_world - u_cameraPos);
    float fog = exp(-d * u_fogDensity);
    o_color = vec4(mix(u_fogColor, lit, fog), alpha);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 4) in mat4 i_model;
uniform mat4 u_lightViewProj;
void main() { gl_Position = u_lightViewProj * i_model * vec4(a_position, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

const char* kSkyVertex = R"(#version 330 core
out vec2 v_ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_ndc = p;
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_invViewProj;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
out vec4 o_color;
void main() {
    vec4 a = u_invViewProj * vec4(v_ndc, -1.0, 1.0);
    vec4 b = u_invViewProj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float t = dir.y;
    vec3 c = t > 0.0 ? mix(u_horizon, u_zenith, pow(clamp(t, 0.0, 1.0), 0.55))
                     : mix(u_horizon, u_ground, clamp(-t * 4.0, 0.0, 1.0));
    o_color = vec4(c, 1.0);
}
)";

struct LitUniforms {
    GLint viewProj, lightViewProj, texture, alphaTest, lightDir, lightColor, ambient, shadow,
        shadowOn, shadowTexel, shadowSoft, shadowBias, shadowNormalOffset, cameraPos, fogDensity,
        fogColor;
    void fetch(GLuint p) {
        auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
        viewProj = u("u_viewProj");
        lightViewProj = u("u_lightViewProj");
        texture = u("u_texture");
        alphaTest = u("u_alphaTest");
        lightDir = u("u_lightDir");
        lightColor = u("u_lightColor");
        ambient = u("u_ambient");
        shadow = u("u_shadow");
        shadowOn = u("u_shadowOn");
        shadowTexel = u("u_shadowTexel");
        shadowSoft = u("u_shadowSoft");
        shadowBias = u("u_shadowBias");
        shadowNormalOffset = u("u_shadowNormalOffset");
        cameraPos = u("u_cameraPos");
        fogDensity = u("u_fogDensity");
        fogColor = u("u_fogColor");
    }
};
LitUniforms g_lit[2]{}; // solid, alpha-tested

void walk(platform::SceneObject& o, FrameScene& out) {
    if (!o.activeInHierarchy()) {
        return;
    }
    for (const auto& c : o.components()) {
        if (!c->enabled()) {
            continue;
        }
        if (auto* r = dynamic_cast<platform::Renderer*>(c.get())) {
            if (r->visible) {
                out.renderers.push_back(r);
            }
        } else if (auto* l = dynamic_cast<platform::Light*>(c.get())) {
            if (!out.light) {
                out.light = l;
            }
        } else if (auto* car = dynamic_cast<platform::CarController*>(c.get())) {
            if (!out.playerCar && car->playerControlled) {
                out.playerCar = car;
            }
        }
    }
    for (const auto& child : o.children()) {
        walk(*child, out);
    }
}

/// The inverse transpose of the model's upper 3x3, for normals under non-uniform scale.
std::array<float, 9> normalMatrix(Quat rotation, Vec3 s) {
    Mat4 r = Mat4::rotation(rotation);
    auto inv = [](float v) { return std::fabs(v) > 1e-6f ? 1 / v : 0.0f; };
    std::array<float, 9> m{};
    float k[3] = {inv(s.x), inv(s.y), inv(s.z)};
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            m[static_cast<std::size_t>(col * 3 + row)] = r.at(row, col) * k[col];
        }
    }
    return m;
}

// Half the side of the square the shadow map covers, in metres.
constexpr float kShadowRadius = 45;

/// A level floor: a horizontal plane, or a horizontal box wider than the shadow map in both
/// directions (the ground slab everything stands on). Nothing could show its shadow, so it stays
/// out of the shadow map, where it would otherwise fill every texel; and it is drawn after the
/// solids, whose pixels then hide most of its own from shading.
bool isFloorLike(platform::MeshKind mesh, Quat rotation, const Mat4& model) {
    if (std::fabs((rotation * Vec3{0, 1, 0}).y) <= 0.9f) {
        return false;
    }
    if (mesh == platform::MeshKind::Plane) {
        return true;
    }
    if (mesh != platform::MeshKind::Box) {
        return false;
    }
    // How far the unit box reaches from its centre along world X and Z.
    float x =
        0.5f * (std::fabs(model.at(0, 0)) + std::fabs(model.at(0, 1)) + std::fabs(model.at(0, 2)));
    float z =
        0.5f * (std::fabs(model.at(2, 0)) + std::fabs(model.at(2, 1)) + std::fabs(model.at(2, 2)));
    return x >= kShadowRadius && z >= kShadowRadius;
}

Mat4 inverse(const Mat4& a) {
    // Gauss-Jordan on a 4x4; drawing matrices are always invertible.
    float m[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = a.at(r, c);
            m[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) {
                pivot = r;
            }
        }
        for (int k = 0; k < 8; ++k) {
            std::swap(m[c][k], m[pivot][k]);
        }
        float d = m[c][c];
        if (std::fabs(d) < 1e-12f) {
            return Mat4::identity();
        }
        for (int k = 0; k < 8; ++k) {
            m[c][k] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != c) {
                float f = m[r][c];
                for (int k = 0; k < 8; ++k) {
                    m[r][k] -= f * m[c][k];
                }
            }
        }
    }
    Mat4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.at(r, c) = m[r][c + 4];
        }
    }
    return out;
}

bool isTransparent(const platform::Material& m) {
    return m.color().a < 0.99f;
}

} // namespace

void gatherScene(FrameScene& out) {
    out.renderers.clear();
    out.light = nullptr;
    out.playerCar = nullptr;
    if (!platform::Engine::exists()) {
        return;
    }
    auto& engine = platform::Engine::current();
    for (platform::Scene* s : {&engine.activeScene(), &engine.keptScene()}) {
        for (const auto& root : s->roots()) {
            walk(*root, out);
        }
    }
}

SceneRenderer::SceneRenderer(Assets& assets) : m_assets(assets) {}

SceneRenderer::~SceneRenderer() {
    for (auto& m : m_meshes) {
        m.release();
    }
    if (m_shadowFbo) {
        glDeleteFramebuffers(1, &m_shadowFbo);
        glDeleteTextures(1, &m_shadowTex);
    }
    if (m_emptyVao) {
        glDeleteVertexArrays(1, &m_emptyVao);
    }
    if (m_instanceVbo) {
        glDeleteBuffers(1, &m_instanceVbo);
    }
    if (m_insetVbo) {
        glDeleteBuffers(1, &m_insetVbo);
    }
    for (GLuint p : {m_litProgram, m_cutProgram, m_depthProgram, m_skyProgram}) {
        if (p) {
            glDeleteProgram(p);
        }
    }
}

bool SceneRenderer::init(std::string& /*error*/) {
    // The programs, the sky's included, and the meshes wait for prepareWorld, so a first frame
    // of only UI (the splash) does not pay for them.
    glGenVertexArrays(1, &m_emptyVao);
    return true;
}

bool SceneRenderer::prepareWorld(std::string& error) {
    if (m_worldReady) {
        return true;
    }
    if (!m_worldError.empty()) {
        error = m_worldError;
        return false;
    }
    m_skyProgram = compileProgram(kSkyVertex, kSkyFragment, error);
    m_litProgram = m_skyProgram ? compileProgram(kLitVertex, kLitFragment, error) : 0;
    std::string cut = kLitFragment;
    cut.insert(cut.find('\n') + 1, "#define ALPHA_TEST\n");
    m_cutProgram = m_litProgram ? compileProgram(kLitVertex, cut.c_str(), error) : 0;
    m_depthProgram = m_cutProgram ? compileProgram(kDepthVertex, kDepthFragment, error) : 0;
    if (!m_depthProgram) {
        m_worldError = error;
        return false;
    }
    m_skyInvViewProj = glGetUniformLocation(m_skyProgram, "u_invViewProj");
    m_skyZenith = glGetUniformLocation(m_skyProgram, "u_zenith");
    m_skyHorizon = glGetUniformLocation(m_skyProgram, "u_horizon");
    m_skyGround = glGetUniformLocation(m_skyProgram, "u_ground");
    g_lit[0].fetch(m_litProgram);
    g_lit[1].fetch(m_cutProgram);
    m_depthLightViewProj = glGetUniformLocation(m_depthProgram, "u_lightViewProj");
    glGenBuffers(1, &m_instanceVbo);
    m_drawnVbo = m_instanceVbo;
    using platform::MeshKind;
    for (MeshKind k : {MeshKind::Box, MeshKind::Cylinder, MeshKind::Sphere, MeshKind::Plane,
                       MeshKind::Arrow, MeshKind::Wheel, MeshKind::Cone, MeshKind::Capsule}) {
        m_meshes[static_cast<std::size_t>(k)].upload(buildMesh(k));
    }
    m_worldReady = true;
    return true;
}

/// The six planes of a view: whether an instance's bounds may fall inside it.
struct SceneRenderer::Frustum {
    std::array<std::array<float, 4>, 6> planes{};
    explicit Frustum(const Mat4& viewProj) {
        // Each plane is the last row of the matrix plus or minus one of the others.
        for (int i = 0; i < 6; ++i) {
            const int row = i / 2;
            const float sign = i % 2 ? -1.0f : 1.0f;
            auto& p = planes[static_cast<std::size_t>(i)];
            for (int c = 0; c < 4; ++c) {
                p[static_cast<std::size_t>(c)] = viewProj.at(3, c) + sign * viewProj.at(row, c);
            }
            float n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (n > 0) {
                for (float& v : p) {
                    v /= n;
                }
            }
        }
    }
    /// The unit mesh under a column-major model matrix fits a sphere round its translation of
    /// the half diagonal of its scaled unit box.
    bool mayShow(const float* model) const {
        auto column = [model](int c) {
            return model[c * 4] * model[c * 4] + model[c * 4 + 1] * model[c * 4 + 1] +
                   model[c * 4 + 2] * model[c * 4 + 2];
        };
        const float radius = 0.5f * std::sqrt(column(0) + column(1) + column(2));
        for (const auto& p : planes) {
            if (p[0] * model[12] + p[1] * model[13] + p[2] * model[14] + p[3] < -radius) {
                return false;
            }
        }
        return true;
    }
};

struct SceneRenderer::Instance {
    float model[16];
    float normal[9];
    float color[4];
    float emission[4]; // rgb, strength
    float uv[4];       // texture offset, world tile, unused
};

/// Consecutive instances drawn in one call: one mesh, one texture.
struct SceneRenderer::Batch {
    platform::MeshKind mesh;
    GLuint texture;
    bool castsShadows;
    bool cut; // alpha-tested
    bool floor;
    std::size_t first, count;
};

/// A renderer's instance with what sorts it into batches.
struct SceneRenderer::Item {
    platform::MeshKind mesh;
    GLuint texture;
    bool castsShadows;
    bool cut;
    bool floor;
    float distance;    // transparent ones draw far to near
    std::size_t order; // among equals, the gathering order
    Instance data;
};

void SceneRenderer::prepareInstances(const FrameScene& scene, Vec3 cameraPosition) {
    // The lists keep their storage from frame to frame.
    std::vector<Item>& opaque = m_opaqueItems;
    std::vector<Item>& transparent = m_transparentItems;
    opaque.clear();
    transparent.clear();
    for (platform::Renderer* r : scene.renderers) {
        const platform::Material& m = r->drawMaterial();
        const platform::Transform& t = r->transform();
        Item item{};
        item.mesh = r->mesh;
        Vec3 position = t.position();
        Quat rotation = t.rotation();
        Vec3 scale = t.lossyScale();
        Mat4 model = Mat4::trs(position, rotation, scale);
        std::copy(model.m.begin(), model.m.end(), item.data.model);
        auto nm = normalMatrix(rotation, scale);
        std::copy(nm.begin(), nm.end(), item.data.normal);
        Color c = m.color();
        item.data.color[0] = c.r;
        item.data.color[1] = c.g;
        item.data.color[2] = c.b;
        item.data.color[3] = c.a;
        // A glowing material shows its "_ReflectColor" (lights switch it between on and off)
        // or its "_EmissionColor", else its own colour.
        Color e = c;
        if (m.emission() > 0) {
            e = m.hasColorProperty("_ReflectColor")    ? m.colorProperty("_ReflectColor")
                : m.hasColorProperty("_EmissionColor") ? m.colorProperty("_EmissionColor")
                                                       : c;
        }
        item.data.emission[0] = e.r;
        item.data.emission[1] = e.g;
        item.data.emission[2] = e.b;
        item.data.emission[3] = m.emission();
        const GpuTexture* tex =
            m.mainTexture().isSet() ? m_assets.texture(m.mainTexture().name) : nullptr;
        item.texture = tex ? tex->id : m_assets.white();
        platform::Vec2 off = m.mainTextureOffset();
        item.data.uv[0] = off.x;
        item.data.uv[1] = off.y;
        item.data.uv[2] = tex ? tex->worldTile : 0.0f;
        bool floorLike = isFloorLike(r->mesh, rotation, model);
        item.castsShadows = r->castShadows && !floorLike;
        item.floor = floorLike;
        item.cut = tex && tex->hasAlpha;
        item.order = opaque.size() + transparent.size();
        if (isTransparent(m)) {
            item.distance = platform::distance(position, cameraPosition);
            transparent.push_back(item);
        } else {
            opaque.push_back(item);
        }
    }
    // Opaque instances group by what a draw call shares. Solid ones come first and floors last,
    // so that the floor's many pixels mostly fail the depth test before shading. The gathering
    // order breaks ties: as stable as std::stable_sort, without the buffer that allocates.
    std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
        if (a.cut != b.cut) {
            return b.cut;
        }
        if (a.floor != b.floor) {
            return b.floor;
        }
        if (a.mesh != b.mesh) {
            return a.mesh < b.mesh;
        }
        if (a.texture != b.texture) {
            return a.texture < b.texture;
        }
        if (a.castsShadows != b.castsShadows) {
            return a.castsShadows;
        }
        return a.order < b.order;
    });
    std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
    });
    m_instances.clear();
    buildBatches(opaque, m_opaque, m_instances, nullptr);
    buildBatches(transparent, m_transparent, m_instances, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instances.size() * sizeof(Instance)),
                 m_instances.data(), GL_STREAM_DRAW);
}

void SceneRenderer::buildBatches(const std::vector<Item>& items, std::vector<Batch>& out,
                                 std::vector<Instance>& instances, const Frustum* keep) {
    out.clear();
    for (const Item& it : items) {
        if (keep && !keep->mayShow(it.data.model)) {
            continue;
        }
        if (out.empty() || out.back().mesh != it.mesh || out.back().texture != it.texture ||
            out.back().castsShadows != it.castsShadows || out.back().cut != it.cut ||
            out.back().floor != it.floor) {
            out.push_back(
                {it.mesh, it.texture, it.castsShadows, it.cut, it.floor, instances.size(), 0});
        }
        instances.push_back(it.data);
        ++out.back().count;
    }
}

void SceneRenderer::drawBatches(const std::vector<Batch>& batches, bool castersOnly,
                                bool forceCut) {
    for (const Batch& b : batches) {
        if (castersOnly && !b.castsShadows) {
            continue;
        }
        const GpuMesh& mesh = m_meshes[static_cast<std::size_t>(b.mesh)];
        glBindVertexArray(mesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_drawnVbo);
        // GL 3.3 has no base instance, so the instanced attributes point at the batch.
        std::size_t base = b.first * sizeof(Instance);
        auto attrib = [&](GLuint index, GLint size, std::size_t offset) {
            floatAttribute(index, size, sizeof(Instance), base + offset);
            glVertexAttribDivisor(index, 1);
        };
        for (GLuint col = 0; col < 4; ++col) {
            attrib(4 + col, 4, offsetof(Instance, model) + col * 4 * sizeof(float));
        }
        for (GLuint col = 0; col < 3; ++col) {
            attrib(8 + col, 3, offsetof(Instance, normal) + col * 3 * sizeof(float));
        }
        attrib(11, 4, offsetof(Instance, color));
        attrib(12, 4, offsetof(Instance, emission));
        attrib(13, 4, offsetof(Instance, uv));
        if (!castersOnly) {
            glUseProgram(b.cut || forceCut ? m_cutProgram : m_litProgram);
            glBindTexture(GL_TEXTURE_2D, b.texture);
        }
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.count));
        ++m_drawCalls;
    }
    glBindVertexArray(0);
}

void SceneRenderer::drawShadowPass(const Mat4& lightViewProj) {
    // The frame may be drawn off screen (multisampled); the pass returns to whatever it was.
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (m_shadowTexSize != shadowSize) {
        if (m_shadowFbo) {
            glDeleteFramebuffers(1, &m_shadowFbo);
            glDeleteTextures(1, &m_shadowTex);
        }
        glGenTextures(1, &m_shadowTex);
        glBindTexture(GL_TEXTURE_2D, m_shadowTex);
        // Sixteen bits: 6 mm steps over the light's 400 m, well inside the bias, and half the
        // memory a software renderer clears, writes and samples every frame.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowSize, shadowSize, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &m_shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_shadowTex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        m_shadowTexSize = shadowSize;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    // The UI pass of the last frame turned depth testing off; without it nothing is written.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(m_depthProgram);
    glUniformMatrix4fv(m_depthLightViewProj, 1, GL_FALSE, lightViewProj.data());
    // Depth pushed back by the surface's own slope towards the light: faces seen edge-on by the
    // light need the most.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    drawBatches(m_opaque, true, false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}

void SceneRenderer::drawSky(Color background, Color fogColor, const Mat4& viewProj) {
    // Drawn after the opaque world at the far plane, so it fills only what nothing covers:
    // the camera's background at the zenith, the fog colour at the horizon.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(m_skyProgram);
    Mat4 inv = inverse(viewProj);
    glUniformMatrix4fv(m_skyInvViewProj, 1, GL_FALSE, inv.data());
    glUniform3f(m_skyZenith, background.r * 0.8f, background.g * 0.85f, background.b);
    glUniform3f(m_skyHorizon, fogColor.r, fogColor.g, fogColor.b);
    glUniform3f(m_skyGround, fogColor.r * 0.8f, fogColor.g * 0.8f, fogColor.b * 0.8f);
    glBindVertexArray(m_emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

void SceneRenderer::drawCovered(int width, int height) {
    m_drawCalls = 0;
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::draw(const FrameScene& scene, int width, int height) {
    m_drawCalls = 0;
    platform::Camera* camera = platform::Camera::main();
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE);
    if (!camera) {
        // Nothing to look through: a plain background under the UI.
        glClearColor(0.08f, 0.09f, 0.11f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const platform::Transform& ct = camera->transform();
    Vec3 camPos = ct.position();
    Quat camRot = ct.rotation();
    float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    Mat4 view = Mat4::view(camPos, camRot);
    Mat4 proj = Mat4::perspective(camera->fieldOfView, aspect, camera->nearClip, camera->farClip);
    Mat4 viewProj = proj * view;

    // Light: the first active light, else a default sun, so a scene without one still reads.
    Vec3 lightDir = platform::normalize(Vec3{-0.4f, -1.0f, 0.55f});
    Color lightColor = Color::white();
    float intensity = 1;
    Color ambient{0.45f, 0.47f, 0.52f, 1};
    bool shadows = shadowSize > 0;
    float fogDensity = 0.004f;
    Color fogColor{0.72f, 0.8f, 0.9f, 1};
    if (const platform::Light* l = scene.light) {
        lightDir = platform::normalize(l->transform().forward());
        lightColor = l->color;
        intensity = l->intensity;
        ambient = l->ambient;
        shadows = shadows && l->shadows;
        fogDensity = l->fogDensity;
        fogColor = l->fogColor;
    }

    // A frame with nothing in it (a splash, a menu of only UI) needs no shadow map; its sky
    // needs the world's programs all the same.
    bool world = !scene.renderers.empty();
    if (!m_worldReady) {
        std::string error;
        if (!prepareWorld(error)) {
            if (!m_worldErrorLogged) {
                platform::Log::error("drawing: " + error + "; the world is not drawn");
                m_worldErrorLogged = true;
            }
            world = false;
        }
    }
    if (world) {
        prepareInstances(scene, camPos);
    } else {
        m_opaque.clear();
        m_transparent.clear();
        m_instances.clear();
        shadows = false;
    }

    // The shadow box follows the camera: centred a little ahead of it, where the car is.
    Mat4 lightViewProj;
    const float radius = kShadowRadius, depthRange = 400;
    const float texelWorld = shadowSize > 0 ? 2 * radius / static_cast<float>(shadowSize) : 0;
    if (shadows) {
        Vec3 focus = camPos + ct.forward() * (radius * 0.6f);
        Vec3 up = std::fabs(lightDir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        Quat lrot = Quat::lookRotation(lightDir, up);
        Mat4 lview = Mat4::view({0, 0, 0}, lrot);
        // Snap the focus to whole shadow texels so shadows do not shimmer as the camera moves.
        Vec3 f = lview.transformPoint(focus);
        f.x = std::floor(f.x / texelWorld) * texelWorld;
        f.y = std::floor(f.y / texelWorld) * texelWorld;
        Mat4 lproj = Mat4::orthographic(f.x - radius, f.x + radius, f.y - radius, f.y + radius,
                                        -f.z - depthRange / 2, -f.z + depthRange / 2);
        lightViewProj = lproj * lview;
        // Every frame: a map kept from an earlier frame puts a moving car's shadow where the
        // car was, over the car itself.
        drawShadowPass(lightViewProj);
        glViewport(0, 0, width, height);
    }

    glClearColor(fogColor.r, fogColor.g, fogColor.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);

    m_light = {lightDir,
               {lightColor.r * intensity, lightColor.g * intensity, lightColor.b * intensity, 1},
               ambient,
               fogDensity,
               fogColor};
    if (world) {
        setLitUniforms(viewProj, lightViewProj, camPos, shadows ? texelWorld : 0.0f, depthRange);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? m_shadowTex : 0);
    glActiveTexture(GL_TEXTURE0);
    drawPasses(viewProj, camera->background, m_opaque, m_transparent);
}

void SceneRenderer::setLitUniforms(const Mat4& viewProj, const Mat4& lightViewProj, Vec3 camPos,
                                   float shadowTexelWorld, float depthRange) {
    const bool shadows = shadowTexelWorld > 0;
    const FrameLight& l = m_light;
    for (int k = 0; k < 2; ++k) {
        const LitUniforms& u = g_lit[k];
        glUseProgram(k == 0 ? m_litProgram : m_cutProgram);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.data());
        glUniformMatrix4fv(u.lightViewProj, 1, GL_FALSE, lightViewProj.data());
        glUniform3f(u.lightDir, l.dir.x, l.dir.y, l.dir.z);
        glUniform3f(u.lightColor, l.color.r, l.color.g, l.color.b);
        glUniform3f(u.ambient, l.ambient.r, l.ambient.g, l.ambient.b);
        glUniform3f(u.cameraPos, camPos.x, camPos.y, camPos.z);
        glUniform1f(u.fogDensity, l.fogDensity);
        glUniform3f(u.fogColor, l.fogColor.r, l.fogColor.g, l.fogColor.b);
        glUniform1f(u.shadowOn, shadows ? 1.0f : 0.0f);
        glUniform1f(u.shadowTexel, shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
        glUniform1f(u.shadowSoft, softShadows ? 1.0f : 0.0f);
        // One to two texels along the normal (more for the wider soft footprint) and two
        // centimetres of depth: enough that no surface shadows itself, too little to lift a
        // shadow visibly off what casts it.
        glUniform1f(u.shadowNormalOffset, shadowTexelWorld * (softShadows ? 1.5f : 1.0f));
        glUniform1f(u.shadowBias, 0.02f / depthRange);
        glUniform1i(u.texture, 0);
        glUniform1i(u.shadow, 1);
        glUniform1f(u.alphaTest, 0.5f);
    }
}

void SceneRenderer::drawPasses(const Mat4& viewProj, Color background,
                               const std::vector<Batch>& opaque,
                               const std::vector<Batch>& transparent) {
    // Opaque first (alpha-tested decals included), then see-through materials far to near.
    glDisable(GL_BLEND);
    drawBatches(opaque, false, false);
    if (m_worldReady) {
        drawSky(background, m_light.fogColor, viewProj);
    }
    if (!transparent.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glUseProgram(m_cutProgram);
        glUniform1f(g_lit[1].alphaTest, 0.004f);
        drawBatches(transparent, false, true);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
}

void SceneRenderer::drawInset(const platform::Camera& camera, int width, int height) {
    // It reuses the instances the main view prepared this frame: without them (a covered
    // frame, no world yet) there is nothing to show.
    if (!m_worldReady || m_instances.empty()) {
        return;
    }
    auto px = [](float fraction, int size) {
        return std::clamp(static_cast<int>(std::lround(fraction * static_cast<float>(size))), 0,
                          size);
    };
    const int x = px(camera.insetPosition.x, width), y = px(camera.insetPosition.y, height);
    const int w = px(camera.insetPosition.x + camera.insetSize.x, width) - x;
    const int h = px(camera.insetPosition.y + camera.insetSize.y, height) - y;
    if (w <= 0 || h <= 0) {
        return;
    }
    const platform::Transform& ct = camera.transform();
    Vec3 camPos = ct.position();
    Mat4 view = Mat4::view(camPos, ct.rotation());
    Mat4 proj = Mat4::perspective(camera.fieldOfView, static_cast<float>(w) / static_cast<float>(h),
                                  camera.nearClip, camera.farClip);
    Mat4 viewProj = proj * view;
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(m_light.fogColor.r, m_light.fogColor.g, m_light.fogColor.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Only what its frustum may show: software renderers pay for every triangle sent, also
    // those clipped away, and a mirror looking back sees little of the level.
    const Frustum frustum(viewProj);
    m_insetInstances.clear();
    buildBatches(m_opaqueItems, m_insetOpaque, m_insetInstances, &frustum);
    buildBatches(m_transparentItems, m_insetTransparent, m_insetInstances, &frustum);
    if (!m_insetVbo) {
        glGenBuffers(1, &m_insetVbo);
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_insetVbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(m_insetInstances.size() * sizeof(Instance)),
                 m_insetInstances.data(), GL_STREAM_DRAW);
    m_drawnVbo = m_insetVbo;
    // No shadows: the small picture would not show them, and a second shadow pass would double
    // the most expensive part of the frame on software renderers.
    setLitUniforms(viewProj, Mat4::identity(), camPos, 0.0f, 1.0f);
    drawPasses(viewProj, camera.background, m_insetOpaque, m_insetTransparent);
    m_drawnVbo = m_instanceVbo;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
}

} // namespace carpark::desktop
