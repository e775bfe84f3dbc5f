#pragma once
// Draws the 3D world: every active renderer of the active scene and the kept objects, seen from
// the main camera, lit by the first active light with a shadow map, under a sky gradient and fog.
// Drawing only reads the scene.
#include "app/desktop/gl_util.h"
#include "app/desktop/mat4.h"

#include <array>
#include <string>
#include <vector>

namespace platform {
class Renderer;
class Light;
class Camera;
class CarController;
class Scene;
} // namespace platform

namespace carpark::desktop {

class Assets;

/// What one frame draws, gathered in one walk over the live objects.
struct FrameScene {
    std::vector<platform::Renderer*> renderers;
    platform::Light* light = nullptr;
    /// The first player-controlled car (for the engine sound).
    platform::CarController* playerCar = nullptr;
};

/// Walks the active scene and the kept objects (active objects only).
void gatherScene(FrameScene& out);

class SceneRenderer {
  public:
    explicit SceneRenderer(Assets& assets);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    /// Makes the GL objects every frame needs (no programs: see prepareWorld); false with a
    /// message on failure.
    bool init(std::string& error);
    /// Compiles the world's programs (sky included) and uploads its meshes, once; draw() does it
    /// on the first frame with a camera when nobody did before. False with the compiler's
    /// message (kept, and given again on later calls) when they do not build.
    bool prepareWorld(std::string& error);
    /// Draws into the bound framebuffer of the given size in pixels.
    void draw(const FrameScene& scene, int width, int height);
    /// Instead of draw() when something opaque will cover the whole frame: only clears it.
    void drawCovered(int width, int height);
    /// After draw(), into the same framebuffer of the same size: the world again from an inset
    /// camera, into its part of the frame, without shadows. It reuses what draw() prepared, so
    /// it costs the inset's draw calls and pixels only.
    void drawInset(const platform::Camera& camera, int width, int height);

    /// Shadow map side in texels (0 turns shadows off).
    int shadowSize = 2048;

    /// Draw calls of the last frame (the batches of both passes).
    int drawCalls() const { return m_drawCalls; }

    /// Four filtered shadow taps a pixel (soft edges) instead of one.
    bool softShadows = true;

    struct Instance;
    struct Batch;
    struct Item;

  private:
    /// This frame's light and fog, as draw() found them.
    struct FrameLight {
        platform::Vec3 dir{0, -1, 0};
        platform::Color color, ambient;
        float fogDensity = 0;
        platform::Color fogColor;
    };
    void setLitUniforms(const Mat4& viewProj, const Mat4& lightViewProj,
                        platform::Vec3 cameraPosition, float shadowTexelWorld, float depthRange);
    /// Batches: opaque, the sky, then see-through ones, from the instances in m_drawnVbo.
    void drawPasses(const Mat4& viewProj, platform::Color background,
                    const std::vector<Batch>& opaque, const std::vector<Batch>& transparent);
    struct Frustum;
    /// Appends the items (those keep may show, or all) to instances, grouped into batches.
    static void buildBatches(const std::vector<Item>& items, std::vector<Batch>& out,
                             std::vector<Instance>& instances, const Frustum* keep);
    void prepareInstances(const FrameScene& scene, platform::Vec3 cameraPosition);
    void drawBatches(const std::vector<Batch>& batches, bool castersOnly, bool forceCut);
    void drawSky(platform::Color background, platform::Color fogColor, const Mat4& viewProj);
    void drawShadowPass(const Mat4& lightViewProj);
    Assets& m_assets;
    GLuint m_litProgram = 0, m_cutProgram = 0, m_depthProgram = 0, m_skyProgram = 0;
    GLuint m_shadowFbo = 0, m_shadowTex = 0;
    int m_shadowTexSize = 0;
    GLuint m_emptyVao = 0;
    GLint m_depthLightViewProj = -1, m_skyInvViewProj = -1, m_skyZenith = -1, m_skyHorizon = -1,
          m_skyGround = -1;
    std::array<GpuMesh, 8> m_meshes{};
    GLuint m_instanceVbo = 0;
    std::vector<Instance> m_instances;
    std::vector<Item> m_opaqueItems, m_transparentItems;
    std::vector<Batch> m_opaque, m_transparent;
    // The inset's own selection of this frame's items, kept from frame to frame.
    std::vector<Instance> m_insetInstances;
    std::vector<Batch> m_insetOpaque, m_insetTransparent;
    GLuint m_insetVbo = 0;
    GLuint m_drawnVbo = 0; // the instances drawBatches reads
    FrameLight m_light;
    int m_drawCalls = 0;
    bool m_worldReady = false;
    std::string m_worldError;
    bool m_worldErrorLogged = false;
};

} // namespace carpark::desktop
