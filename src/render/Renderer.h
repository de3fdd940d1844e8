#pragma once
// The deferred renderer: every GL object of the pipeline, built once, and the
// passes of one frame.
//
// The members are declared in the order they are created; C++ destroys them
// in the reverse order, which is the order the pipeline must release them in.

#include "Buffers.h"
#include "BulbPass.h"
#include "DepthFormat.h"
#include "FileLights.h"
#include "Environment.h"
#include "FrameOptions.h"
#include "Framing.h"
#include "LightStorage.h"
#include "Model.h"
#include "ModelImport.h"
#include "PassState.h"
#include "PassTimer.h"
#include "PbrMaterial.h"
#include "Scene.h"
#include "SceneContent.h"
#include "Shading.h"
#include "Shader.h"
#include "Texture.h"
#include "TileDepthCulling.h"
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
    // Each on its unit of the bindings table (binding::gPosition ...).
    Texture position;        // RGBA32F: w is the pixel's shading model
    Texture normal;          // RGB16F
    Texture diffuseP;        // RGBA16F
    Texture ambientSpecular; // RGBA8
    DepthTarget depthFormat;
    Texture depth;           // where the depth-copy pass samples it
    // The G-buffer's depth and stencil match the window's, as a blit of
    // depth requires; otherwise the depth-copy pass writes the window's depth.
    bool depthBlits;
    // Where frames of the metallic-roughness model with BLEND materials sum
    // their linear light: the radiance target with the G-buffer's depth,
    // which the blend pass tests against.
    FBO radianceFramebuffer;
    Texture radiance; // unit radianceUnit, RGBA16F
};

class Light;

// Lights taken from the pool as `settings` place them, for as long as this
// lives, and then given back: also when a member built after it throws.
class PoolLights {
public:
    // Throws std::runtime_error, taking none, when the pool cannot hold them all.
    explicit PoolLights(const std::vector<LightSetting>& settings);
    ~PoolLights();
    PoolLights(const PoolLights&) = delete;
    PoolLights& operator=(const PoolLights&) = delete;

private:
    void giveBack();

    // Destroying a light moves the pool's last into its index, so each is
    // kept by its slot, not by the index it was given.
    std::vector<Light*> taken;
};

// The scene as imported, where its vertices and triangles stand, and its
// own lights.
struct ImportedScene {
    Scene scene;
    PlacedGeometry placed;
    PlacedFileLights fileLights;
};

class Renderer {
public:
    // Needs a current GL 4.6 context; throws GLRequirementError where the
    // G-buffer cannot be built, and what the import throws. Imports the
    // content's model and places it; sets the content's sun, then the
    // model's own; takes the content's lights and then the model's from the
    // pool (placeFileLights, in the slots the content leaves; one line on
    // standard error says how many were left out), which the destructor
    // gives back; and leaves the bulb program in use. A model the content
    // does not place is framed and the built-in camera put at its start view.
    // The environment comes from the Radiance .hdr file at `environmentPath`,
    // or is the neutral sky for ""; it is read first, so that a file that
    // cannot be read (std::runtime_error, loadEnvironment) ends the start
    // before the model's import.
    Renderer(int framebufferWidth, int framebufferHeight, const SceneContent& content,
             const std::string& environmentPath = "");
    // The same with the content's model already being read by `reading`,
    // started before the context was made so that the file is read while
    // the window opens: the import waits for it where it would have read.
    Renderer(int framebufferWidth, int framebufferHeight, const SceneContent& content, ModelReading& reading,
             const std::string& environmentPath = "");
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Follows the window's framebuffer: when the size changed, rebuilds the
    // G-buffer (asking the window's depth format again) and, while the
    // built-in camera is current, sets its aspect. Sizes of 0 (a minimised
    // window) are ignored. Throws GLRequirementError as GBuffer does.
    void setFramebufferSize(int width, int height);

    // One frame: block uploads and the tile light lists, geometry pass,
    // lighting pass, depth copy, bulb pass, each timed by `passTimer()`,
    // showing what `options` asks (the bulb pass draws on top in every
    // view). Linear frames with BLEND materials light into the radiance
    // target, draw those materials over it (timed with the lighting) and
    // tone-map it into the window before the depth copy; without any, the
    // lighting pass tone-maps into the window itself (its time holding the
    // tone mapping's, the tone-mapping pass's none), to the same bytes.
    // Each pass sets all the state it draws
    // with at its start, the viewport the whole of the G-buffer's size;
    // what the last leaves behind is the bulb pass's. The caller swaps
    // buffers.
    void frame(const FrameOptions& options = {});

    // Puts the built-in camera, while it is current, where the scene is
    // first seen from: for a framed model, startViewOf its placed triangles
    // at the G-buffer's aspect; for a placed one (the demo), the camera as it
    // was built.
    void showStartView();
    // Takes effect in the next frame.
    void setShading(const ShadingSettings& settings) { shading = settings; }
    const ShadingSettings& shadingSettings() const { return shading; }
    // From the next frame, linear frames without BLEND materials too keep
    // the radiance target and tone-map it in a pass of its own, as frames
    // with them do: the slower form, for comparing the two. Off at first.
    void setSeparateToneMapping(bool on) { separateToneMapping = on; }
    // Whether frames light in linear space and tone-map: when some model is
    // drawn by the metallic-roughness model.
    bool linearFrames() const;
    // Whether `model` is drawn by the metallic-roughness model: by its own
    // choice unless the settings choose for every model. A model without
    // such a material is always Blinn-Phong.
    bool drawsPbr(const Model& model) const;
    // Whether `model` waits for the blend pass: a BLEND material drawn by
    // the metallic-roughness model.
    bool drawnBlended(const Model& model) const;
    // Whether some model waits for the blend pass.
    bool anyDrawnBlended() const;

    Scene& demoScene() { return imported.scene; }
    // The scene's vertices in world space, as placed at construction.
    const Bounds& sceneBounds() const { return imported.placed.bounds; }
    // The scene's triangles in world space, as placed at construction.
    const std::vector<SurfaceTriangle>& sceneTriangles() const { return imported.placed.triangles; }
    const GBuffer& gBufferTargets() const { return *gBuffer; }
    PassTimer& passTimer() { return timer; }
    // The lights each tile lists, as the last frame's lighting pass read them.
    const TileLightLists& tileLists() const { return lightTiles; }

private:
    void uploadBlocksAndTileLists();
    void geometryPass();
    void resetFaceState();
    void prepareLightLists(bool blendPassFollows);
    void lightingPass(GBufferView view);
    void bindGBufferAndTiles();
    void linearLightingPass(bool blendPassFollows, bool toneMapPassFollows);
    // The lighting program for the pool's count of lights.
    ShaderProgram& currentLightingProgram();
    void useShadingProgram(GBufferView view);
    void toneMapPass();
    void setToneMapUniforms(ShaderProgram& program);
    void blendPass();
    void setEnvironmentUniforms(ShaderProgram& program, bool linear);
    // The models of BLEND materials, furthest from the eye first.
    std::vector<Model*> blendedModelsBackToFront();
    void copyDepth();
    void depthCopyPass();
    void bulbPass(const FrameOptions& options);
    void startPass(const PassState& state, GLuint framebuffer);

    // Prefiltered at start-up whatever the scene, whose models may change
    // their shading model at any frame; first, so that a file that cannot
    // be read ends the start before the import.
    Environment environment;
    ShaderProgram geometryProgram;
    bool fitsModel; // framed by frameToFit, not placed by the content
    ShaderProgram pbrGeometryProgram;
    ImportedScene imported;
    PoolLights lights;
    UBO cameraBuffer;
    UBO materialBuffer;
    UBO lightBuffer;
    LightStorage moreLights; // the records past the light block's 300
    UBO sunBuffer;
    PbrMaterialBuffer pbrMaterials;
    std::unique_ptr<GBuffer> gBuffer;
    ShaderProgram lightingProgram;
    LazyProgram manyLightsProgram; // for more lights than the light block holds
    LazyProgram toneMapProgram;
    LazyProgram blendProgram;
    LazyProgram manyLightsBlendProgram; // for more lights than the light block holds
    TileLightLists lightTiles;
    TileDepthCulling depthCulling;
    LazyProgram viewProgram;
    LazyProgram depthCopyProgram;
    Model quad;
    LazyProgram bulbProgram;
    BulbPass bulbs;
    PassTimer timer;
    ShadingSettings shading;
    bool separateToneMapping = false;
};
