#pragma once
// The deferred renderer: every GL object of the pipeline, built once, and the
// passes of one frame.
//
// The members are declared in the order they are created; C++ destroys them
// in the reverse order, which is the order the pipeline must release them in.

#include "Buffers.h"
#include "DepthFormat.h"
#include "Environment.h"
#include "Framing.h"
#include "GBufferView.h"
#include "Model.h"
#include "PbrMaterial.h"
#include "PassTimer.h"
#include "Scene.h"
#include "Shading.h"
#include "Shader.h"
#include "Texture.h"
#include "TileLightLists.h"

#include <memory>
#include <string>
#include <vector>

// The off-screen targets of the geometry pass. They follow the window's
// framebuffer size, so the whole bundle is rebuilt when that changes.
struct GBuffer {
    // The depth target takes the sized format of the window's depth and
    // stencil (depthTargetFor). Throws GLRequirementError when the
    // framebuffer is incomplete. Leaves the window's framebuffer bound.
    GBuffer(int width, int height, const DepthStencil& window);

    int width;
    int height;
    FBO framebuffer;
    Texture position;        // unit 0, RGBA32F: w is the pixel's shading model
    Texture normal;          // unit 1, RGB16F
    Texture diffuseP;        // unit 2, RGBA16F
    Texture ambientSpecular; // unit 3, RGBA8
    DepthTarget depthFormat;
    Texture depth;           // unit 5 (depthCopyUnit), where the depth-copy pass samples it
    // The G-buffer's depth and stencil match the window's, as a blit of
    // depth requires; otherwise the depth-copy pass writes the window's depth.
    bool depthBlits;
    // Where frames of the metallic-roughness model sum their linear light:
    // the radiance target with the G-buffer's depth, which the blend pass
    // tests against.
    FBO radianceFramebuffer;
    Texture radiance; // unit radianceUnit, RGBA16F
};

class Renderer {
public:
    static constexpr unsigned int demoLightCount = 2;

    // Needs a current GL 4.6 context with depth testing enabled; throws
    // GLRequirementError where the G-buffer cannot be built. Takes the
    // demo's two lights from the pool and leaves the bulb program in use.
    // Without a model path it draws the demo scene with the demo's own
    // transform and colours; a model is framed by frameToFit instead, its
    // textures looked up beside it and then with the demo's. The environment
    // comes from the Radiance .hdr file at `environmentPath`, or is the
    // neutral sky for ""; it is read first, so that a file that cannot be
    // read (std::runtime_error, loadEnvironment) ends the start before the
    // model's import.
    Renderer(int framebufferWidth, int framebufferHeight, const std::string& modelPath = "",
             const std::string& environmentPath = "");

    // Follows the window's framebuffer: when the size changed, rebuilds the
    // G-buffer (asking the window's depth format again) and, while the
    // built-in camera is current, sets its aspect. Sizes of 0 (a minimised
    // window) are ignored. Throws GLRequirementError as GBuffer does.
    void setFramebufferSize(int width, int height);

    // One frame: block uploads and the tile light lists, geometry pass,
    // lighting pass, depth copy, bulb pass, each timed by `passTimer()`.
    // Linear frames light into the radiance target, draw the BLEND
    // materials over it (timed with the lighting) and tone-map it into the
    // window before the depth copy. The caller swaps buffers.
    void frame();

    // Takes effect in the next frame; the bulb pass draws on top in every view.
    void setView(GBufferView shown) { view = shown; }
    // Takes effect in the next frame.
    void setShading(const ShadingSettings& settings) { shading = settings; }
    const ShadingSettings& shadingSettings() const { return shading; }
    // Whether frames light in linear space and tone-map: when some model is
    // drawn by the metallic-roughness model.
    bool linearFrames() const;
    // Whether `model` is drawn by the metallic-roughness model: by its own
    // choice unless the settings choose for every model. A model without
    // such a material (the demo's) is always Blinn-Phong.
    bool drawsPbr(const Model& model) const;

    Scene& demoScene() { return scene; }
    // The scene's vertices in world space, as placed at construction.
    const Bounds& sceneBounds() const { return placedScene.bounds; }
    // The scene's triangles in world space, as placed at construction.
    const std::vector<SurfaceTriangle>& sceneTriangles() const { return placedScene.triangles; }
    const GBuffer& gBufferTargets() const { return *gBuffer; }
    PassTimer& passTimer() { return timer; }

private:
    void uploadBlocksAndTileLists();
    void geometryPass();
    void lightingPass();
    void bindGBufferAndTiles();
    void linearLightingPass();
    void useShadingProgram();
    void toneMapPass();
    void blendPass();
    void setEnvironmentUniforms(ShaderProgram& program, bool linear);
    // The models of BLEND materials, furthest from the eye first.
    std::vector<Model*> blendedModelsBackToFront();
    void copyDepth();
    void depthCopyPass();
    void bulbPass();

    // Prefiltered at start-up whatever the scene, whose models may change
    // their shading model at any frame; first, so that a file that cannot
    // be read ends the start before the import.
    Environment environment;
    ShaderProgram geometryProgram;
    ShaderProgram pbrGeometryProgram;
    PlacedGeometry placedScene; // filled by the import of `scene`, from its CPU data
    Scene scene;
    UBO cameraBuffer;
    UBO materialBuffer;
    UBO lightBuffer;
    UBO sunBuffer;
    PbrMaterialBuffer pbrMaterials;
    std::unique_ptr<GBuffer> gBuffer;
    ShaderProgram lightingProgram;
    ShaderProgram toneMapProgram;
    ShaderProgram blendProgram;
    TileLightLists lightTiles;
    ShaderProgram viewProgram;
    ShaderProgram depthCopyProgram;
    Model quad;
    ShaderProgram bulbProgram;
    PassTimer timer;
    GBufferView view = GBufferView::Lit;
    ShadingSettings shading;
};
