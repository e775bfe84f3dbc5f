#include "app/desktop/scene_renderer.h"

#include "app/desktop/assets.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/vehicle.h"

#include <algorithm>
#include <cmath>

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
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform mat3 u_normalMatrix;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_tint;
out vec4 v_light;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = u_normalMatrix * a_normal;
    v_uv = a_uv;
    v_tint = a_tint;
    v_light = u_lightViewProj * world;
    gl_Position = u_viewProj * world;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_tint;
in vec4 v_light;
uniform vec4 u_color;
uniform vec3 u_emission;
uniform float u_emissionStrength;
uniform sampler2D u_texture;
uniform vec2 u_offset;
uniform float u_worldTile;
uniform float u_alphaTest;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform sampler2DShadow u_shadow;
uniform float u_shadowOn;
uniform float u_shadowTexel;
uniform vec3 u_cameraPos;
uniform float u_fogDensity;
uniform vec3 u_fogColor;
out vec4 o_color;

float shadowAt(vec3 n) {
    if (u_shadowOn < 0.5) return 1.0;
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float slope = 1.0 - abs(dot(n, u_lightDir));
    p.z -= 0.0015 + 0.004 * slope;
    float s = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            s += texture(u_shadow, vec3(p.xy + vec2(x, y) * u_shadowTexel, p.z));
    return s / 9.0;
}

void main() {
    vec3 n = normalize(v_normal);
    vec2 uv = v_uv;
    if (u_worldTile > 0.0) {
        // Ground-like textures tile in world space, so a stretched box keeps its grain.
        vec3 a = abs(n);
        uv = (a.y >= max(a.x, a.z) ? v_world.xz : (a.x >= a.z ? v_world.zy : v_world.xy)) / u_worldTile;
    }
    vec4 tex = texture(u_texture, uv + u_offset);
    float alpha = u_color.a * tex.a;
    if (alpha < u_alphaTest) discard;
    vec3 base = mix(v_tint.rgb, u_color.rgb, v_tint.a) * tex.rgb;
    float ndl = max(dot(n, -u_lightDir), 0.0);
    float sh = shadowAt(n);
    vec3 view = normalize(u_cameraPos - v_world);
    vec3 h = normalize(view - u_lightDir);
    float spec = pow(max(dot(n, h), 0.0), 64.0) * 0.18 * sh * step(0.0, ndl);
    vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
    vec3 lit = base * (ambient + u_lightColor * ndl * sh) + u_lightColor * spec * v_tint.a;
    float e = u_emissionStrength;
    lit = mix(lit, u_emission, clamp(e, 0.0, 1.0)) + u_emission * max(e - 1.0, 0.0);
    float d = length(v_world - u_cameraPos);
    float fog = exp(-d * u_fogDensity);
    o_color = vec4(mix(u_fogColor, lit, fog), alpha);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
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
    GLint model, viewProj, lightViewProj, normalMatrix, color, emission, emissionStrength, texture,
        offset, worldTile, alphaTest, lightDir, lightColor, ambient, shadow, shadowOn, shadowTexel,
        cameraPos, fogDensity, fogColor;
    void fetch(GLuint p) {
        auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
        model = u("u_model");
        viewProj = u("u_viewProj");
        lightViewProj = u("u_lightViewProj");
        normalMatrix = u("u_normalMatrix");
        color = u("u_color");
        emission = u("u_emission");
        emissionStrength = u("u_emissionStrength");
        texture = u("u_texture");
        offset = u("u_offset");
        worldTile = u("u_worldTile");
        alphaTest = u("u_alphaTest");
        lightDir = u("u_lightDir");
        lightColor = u("u_lightColor");
        ambient = u("u_ambient");
        shadow = u("u_shadow");
        shadowOn = u("u_shadowOn");
        shadowTexel = u("u_shadowTexel");
        cameraPos = u("u_cameraPos");
        fogDensity = u("u_fogDensity");
        fogColor = u("u_fogColor");
    }
};
LitUniforms g_lit{};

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

Mat4 modelMatrix(const platform::Transform& t) {
    return Mat4::trs(t.position(), t.rotation(), t.lossyScale());
}

/// The inverse transpose of the model's upper 3x3, for normals under non-uniform scale.
std::array<float, 9> normalMatrix(const platform::Transform& t) {
    Mat4 r = Mat4::rotation(t.rotation());
    Vec3 s = t.lossyScale();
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

bool isTransparent(const platform::Material& m) { return m.color().a < 0.99f; }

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
    for (GLuint p : {m_litProgram, m_depthProgram, m_skyProgram}) {
        if (p) {
            glDeleteProgram(p);
        }
    }
}

bool SceneRenderer::init(std::string& error) {
    m_litProgram = compileProgram(kLitVertex, kLitFragment, error);
    m_depthProgram = m_litProgram ? compileProgram(kDepthVertex, kDepthFragment, error) : 0;
    m_skyProgram = m_depthProgram ? compileProgram(kSkyVertex, kSkyFragment, error) : 0;
    if (!m_skyProgram) {
        return false;
    }
    g_lit.fetch(m_litProgram);
    using platform::MeshKind;
    for (MeshKind k : {MeshKind::Box, MeshKind::Cylinder, MeshKind::Sphere, MeshKind::Plane,
                       MeshKind::Arrow, MeshKind::Wheel, MeshKind::Cone, MeshKind::Capsule}) {
        m_meshes[static_cast<std::size_t>(k)].upload(buildMesh(k));
    }
    glGenVertexArrays(1, &m_emptyVao);
    return true;
}

void SceneRenderer::drawShadowPass(const FrameScene& scene, const Mat4& lightViewProj) {
    if (m_shadowTexSize != shadowSize) {
        if (m_shadowFbo) {
            glDeleteFramebuffers(1, &m_shadowFbo);
            glDeleteTextures(1, &m_shadowTex);
        }
        glGenTextures(1, &m_shadowTex);
        glBindTexture(GL_TEXTURE_2D, m_shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0,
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
    GLint mvp = glGetUniformLocation(m_depthProgram, "u_mvp");
    for (platform::Renderer* r : scene.renderers) {
        if (!r->castShadows || isTransparent(r->drawMaterial())) {
            continue;
        }
        Mat4 m = lightViewProj * modelMatrix(r->transform());
        glUniformMatrix4fv(mvp, 1, GL_FALSE, m.data());
        m_meshes[static_cast<std::size_t>(r->mesh)].draw();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneRenderer::draw(const FrameScene& scene, int width, int height) {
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

    // The shadow box follows the camera: centred a little ahead of it, where the car is.
    Mat4 lightViewProj;
    if (shadows) {
        const float radius = 45;
        Vec3 focus = camPos + ct.forward() * (radius * 0.6f);
        Vec3 up = std::fabs(lightDir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        Quat lrot = Quat::lookRotation(lightDir, up);
        Mat4 lview = Mat4::view({0, 0, 0}, lrot);
        // Snap the focus to whole shadow texels so shadows do not shimmer as the camera moves.
        Vec3 f = lview.transformPoint(focus);
        float texel = 2 * radius / static_cast<float>(shadowSize);
        f.x = std::floor(f.x / texel) * texel;
        f.y = std::floor(f.y / texel) * texel;
        Mat4 lproj = Mat4::orthographic(f.x - radius, f.x + radius, f.y - radius, f.y + radius,
                                        -f.z - 200, -f.z + 200);
        lightViewProj = lproj * lview;
        drawShadowPass(scene, lightViewProj);
        glViewport(0, 0, width, height);
    }

    glClearColor(fogColor.r, fogColor.g, fogColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Sky: the camera's background at the zenith, the fog colour at the horizon.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(m_skyProgram);
    Mat4 inv = inverse(viewProj);
    glUniformMatrix4fv(glGetUniformLocation(m_skyProgram, "u_invViewProj"), 1, GL_FALSE, inv.data());
    Color bg = camera->background;
    glUniform3f(glGetUniformLocation(m_skyProgram, "u_zenith"), bg.r * 0.8f, bg.g * 0.85f, bg.b);
    glUniform3f(glGetUniformLocation(m_skyProgram, "u_horizon"), fogColor.r, fogColor.g, fogColor.b);
    glUniform3f(glGetUniformLocation(m_skyProgram, "u_ground"), fogColor.r * 0.8f, fogColor.g * 0.8f,
                fogColor.b * 0.8f);
    glBindVertexArray(m_emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    glUseProgram(m_litProgram);
    glUniformMatrix4fv(g_lit.viewProj, 1, GL_FALSE, viewProj.data());
    glUniformMatrix4fv(g_lit.lightViewProj, 1, GL_FALSE, lightViewProj.data());
    glUniform3f(g_lit.lightDir, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(g_lit.lightColor, lightColor.r * intensity, lightColor.g * intensity, lightColor.b * intensity);
    glUniform3f(g_lit.ambient, ambient.r, ambient.g, ambient.b);
    glUniform3f(g_lit.cameraPos, camPos.x, camPos.y, camPos.z);
    glUniform1f(g_lit.fogDensity, fogDensity);
    glUniform3f(g_lit.fogColor, fogColor.r, fogColor.g, fogColor.b);
    glUniform1f(g_lit.shadowOn, shadows ? 1.0f : 0.0f);
    glUniform1f(g_lit.shadowTexel, shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
    glUniform1i(g_lit.texture, 0);
    glUniform1i(g_lit.shadow, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? m_shadowTex : 0);
    glActiveTexture(GL_TEXTURE0);

    auto drawOne = [&](platform::Renderer* r) {
        const platform::Material& m = r->drawMaterial();
        const platform::Transform& t = r->transform();
        Mat4 model = modelMatrix(t);
        auto nm = normalMatrix(t);
        glUniformMatrix4fv(g_lit.model, 1, GL_FALSE, model.data());
        glUniformMatrix3fv(g_lit.normalMatrix, 1, GL_FALSE, nm.data());
        Color c = m.color();
        glUniform4f(g_lit.color, c.r, c.g, c.b, c.a);
        // A glowing material shows its "_ReflectColor" (lights switch it between on and off)
        // or its "_EmissionColor", else its own colour.
        Color e = m.hasColorProperty("_ReflectColor")   ? m.colorProperty("_ReflectColor")
                  : m.hasColorProperty("_EmissionColor") ? m.colorProperty("_EmissionColor")
                                                         : c;
        glUniform3f(g_lit.emission, e.r, e.g, e.b);
        glUniform1f(g_lit.emissionStrength, m.emission());
        const GpuTexture* tex = m.mainTexture().isSet() ? m_assets.texture(m.mainTexture().name) : nullptr;
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id : m_assets.white());
        glUniform1f(g_lit.worldTile, tex ? tex->worldTile : 0.0f);
        platform::Vec2 off = m.mainTextureOffset();
        glUniform2f(g_lit.offset, off.x, off.y);
        m_meshes[static_cast<std::size_t>(r->mesh)].draw();
    };

    // Opaque first (alpha-tested decals included), then see-through materials far to near.
    std::vector<std::pair<float, platform::Renderer*>> transparent;
    glDisable(GL_BLEND);
    glUniform1f(g_lit.alphaTest, 0.5f);
    for (platform::Renderer* r : scene.renderers) {
        if (isTransparent(r->drawMaterial())) {
            transparent.emplace_back(platform::distance(r->transform().position(), camPos), r);
        } else {
            drawOne(r);
        }
    }
    if (!transparent.empty()) {
        std::stable_sort(transparent.begin(), transparent.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glUniform1f(g_lit.alphaTest, 0.004f);
        for (auto& [d, r] : transparent) {
            drawOne(r);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
}

} // namespace carpark::desktop
