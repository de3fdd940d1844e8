// The renderer's start-up (scene, lights, blocks, G-buffer, programs, quad)
// and the passes of a frame.

#include "Renderer.h"

#include "Camera.h"
#include "GLRequirements.h"
#include "Lights.h"
#include "ModelImport.h"
#include "PipelinePrograms.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// std140 rounds a block's size up to a multiple of 16 bytes (GL reports 144
// for the 140-byte camera block), and a buffer smaller than the block it
// backs leaves the tail reads undefined.
constexpr int blockBufferSize(std::size_t bytes) { return static_cast<int>((bytes + 15) / 16 * 16); }

// The data sizes of the blocks as the shaders declare them
// (GL_UNIFORM_BLOCK_DATA_SIZE), which each buffer must cover.
static_assert(blockBufferSize(sizeof(CameraData)) == 144, "camera block: two mat4 and a vec3");
static_assert(blockBufferSize(sizeof(Material)) == 48, "material block: three vec3 slots, p in the last word");
static_assert(blockBufferSize(sizeof(Light::data) + sizeof(Light::count)) == 19216,
              "light block: 300 records of 64 bytes, then the count");
static_assert(blockBufferSize(sizeof(Sun)) == 32, "sun block: two vec3 slots");

// The demo's red spot light and blue point light, the pool's first two.
void placeDemoLights() {
    Light& red = Light::getNew();
    red.e_color() = glm::vec3(1, 0, 0);
    red.e_position() = glm::vec3(0.3f, 0.1f, 0.5f);
    red.e_angle() = 70;

    Light& blue = Light::getNew();
    blue.e_color() = glm::vec3(0, 0, 1);
    blue.e_position() = glm::vec3(-0.3f, -0.1f, 0.5f);
}

// Both imports place a scene by its root alone: scaled, then moved.
void placeRoot(Scene& scene, const Placement& placement) {
    scene.root.e_scale() = glm::vec3(placement.scale);
    scene.root.e_position() = placement.position;
}

// The demo scene at a hundredth of its modelled size, one unit in front of
// the default camera.
const Placement demoPlacement{0.01f, glm::vec3(0.0f, 0.0f, 1.0f)};

// The demo's first model takes the program's colours, not its material's.
void recolourDemoScene(Scene& scene) {
    if (scene.models.empty())
        return;
    scene.models[0].material.kd = glm::vec3(0.5f);
    scene.models[0].material.ka = glm::vec3(0.2f);
}

// The demo scene at demoPlacement with the demo's colours.
Scene importDemoScene(PlacedGeometry& placed) {
    std::vector<SurfaceTriangle> triangles;
    Scene scene = importModel("../resources/models/blob.obj", "../resources/models/", {"../resources/textures/"},
                              triangles);
    placeRoot(scene, demoPlacement);
    recolourDemoScene(scene);
    placed = placedGeometry(std::move(triangles), demoPlacement);
    return scene;
}

// A model of the user's, centred and scaled into the frame. An OBJ's MTL
// file sits beside it; its textures there, or with the demo's, so that a
// bare copy of a bundled model still finds its maps.
Scene importFramedModel(const std::string& path, PlacedGeometry& placed) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::vector<SurfaceTriangle> triangles;
    Scene scene = importModel(path, folder, {folder, "../resources/textures/"}, triangles);
    const Placement placement = frameToFit(boundsOf(triangles));
    placeRoot(scene, placement);
    placed = placedGeometry(std::move(triangles), placement);
    return scene;
}

// The scene, and where it stands into `placed`.
Scene importScene(const std::string& modelPath, PlacedGeometry& placed) {
    return modelPath.empty() ? importDemoScene(placed) : importFramedModel(modelPath, placed);
}

// Trilinear minification for whichever texture the import left bound on
// the active unit; the G-buffer created next binds its own textures.
void filterBoundTextureTrilinearly() { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR); }

// What the renderer sets up before its buffers, in this order.
Scene setUpScene(const std::string& modelPath, PlacedGeometry& placed) {
    Scene scene = importScene(modelPath, placed);
    glClearColor(0, 0, 0, 1);
    placeDemoLights();
    filterBoundTextureTrilinearly();
    return scene;
}

// Only the built-in camera is ours to reshape; a camera the application
// made current keeps the projection it was given.
void fitDefaultCamera(int width, int height) {
    if (Camera::defaultIsCurrent() && width > 0 && height > 0)
        Camera::current()->setPerspective(60.0f, static_cast<float>(width) / static_cast<float>(height));
}

const unsigned int colourAttachments[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                          GL_COLOR_ATTACHMENT3};

// A target whose storage the driver refused has no level 0 (a format it
// cannot make); the framebuffer's status alone does not say which.
bool hasStorage(const Texture& target) {
    GLint width = 0;
    glGetTextureLevelParameteriv(target.handler, 0, GL_TEXTURE_WIDTH, &width);
    return width > 0;
}

using NamedTarget = std::pair<const Texture*, std::string>;

// Of one framebuffer's targets, those without storage, or all of them where
// each has its storage and the driver refuses their combination.
std::string missingTargets(const std::vector<NamedTarget>& targets, int width, int height) {
    std::string without;
    std::string all;
    for (const auto& [texture, name] : targets) {
        all += (all.empty() ? "" : ", ") + name;
        if (!hasStorage(*texture))
            without += (without.empty() ? "" : ", ") + name;
    }
    const std::string size = " at " + std::to_string(width) + "x" + std::to_string(height);
    return without.empty() ? "the driver cannot render to " + all + " together" + size
                           : "the driver cannot make " + without + size;
}

std::vector<NamedTarget> gBufferTargets(const GBuffer& g) {
    return {{&g.position, "position RGBA32F"},
            {&g.normal, "normal RGB16F"},
            {&g.diffuseP, "diffuse RGBA16F"},
            {&g.ambientSpecular, "ambient/specular RGBA8"},
            {&g.depth, std::string("depth ") + g.depthFormat.name}};
}

std::vector<NamedTarget> radianceTargets(const GBuffer& g) {
    return {{&g.radiance, "radiance RGBA16F"}, {&g.depth, std::string("depth ") + g.depthFormat.name}};
}

bool blends(const Model& model) { return model.pbr->block.alphaMode == static_cast<int>(AlphaMode::Blend); }

} // namespace

GBuffer::GBuffer(int width, int height, const DepthStencil& window)
    : width(width),
      height(height),
      framebuffer(colourAttachments, 4),
      // Each target attaches itself to the framebuffer bound just above.
      position(width, height, GL_COLOR_ATTACHMENT0, 0, GL_RGBA32F, GL_RGBA, GL_FLOAT),
      normal(width, height, GL_COLOR_ATTACHMENT1, 1, GL_RGB16F, GL_RGB, GL_FLOAT),
      diffuseP(width, height, GL_COLOR_ATTACHMENT2, 2, GL_RGBA16F, GL_RGBA, GL_FLOAT),
      ambientSpecular(width, height, GL_COLOR_ATTACHMENT3, 3, GL_RGBA8, GL_RGBA, GL_FLOAT),
      depthFormat(depthTargetFor(window)),
      depth(width, height, depthFormat.attachment, depthCopyUnit, static_cast<int>(depthFormat.internalFormat),
            static_cast<int>(depthFormat.format), depthFormat.dataType),
      depthBlits(depthStencilOf(framebuffer.handler) == window && !windowIsMultisampled()),
      radianceFramebuffer(colourAttachments, 1),
      radiance(width, height, GL_COLOR_ATTACHMENT0, radianceUnit, GL_RGBA16F, GL_RGBA, GL_FLOAT) {
    glFramebufferTexture(GL_FRAMEBUFFER, depthFormat.attachment, depth.handler, 0);
    checkFramebufferComplete(framebuffer.handler, "G-buffer", missingTargets(gBufferTargets(*this), width, height));
    checkFramebufferComplete(radianceFramebuffer.handler, "radiance target",
                             missingTargets(radianceTargets(*this), width, height));
    FBO::useDefault(GL_FRAMEBUFFER);
}

Renderer::Renderer(int framebufferWidth, int framebufferHeight, const std::string& modelPath,
                   const std::string& environmentPath)
    : environment(loadEnvironment(environmentPath)),
      geometryProgram(makeGeometryProgram()),
      pbrGeometryProgram(makePbrGeometryProgram()),
      scene(setUpScene(modelPath, placedScene)),
      cameraBuffer(blockBufferSize(sizeof(CameraData)), 0),
      materialBuffer(blockBufferSize(sizeof(Material)), 1),
      lightBuffer(blockBufferSize(Light::getUBOsize()), 2),
      sunBuffer(blockBufferSize(sizeof(Sun)), 3),
      gBuffer(std::make_unique<GBuffer>(framebufferWidth, framebufferHeight, depthStencilOf(0))),
      lightingProgram(makeLightingProgram()),
      toneMapProgram(makeToneMapProgram()),
      blendProgram(makeBlendProgram()),
      viewProgram(makeGBufferViewProgram()),
      depthCopyProgram(makeDepthCopyProgram()),
      quad(makeFullScreenQuad()),
      bulbProgram(makeBulbProgram()) {
    // The pool and the sun send only what changed since their last upload,
    // which may have gone to an earlier renderer's buffers.
    Light::uploadAllNext();
    Sun::uploadAllNext();
    fitDefaultCamera(framebufferWidth, framebufferHeight);
}

void Renderer::setFramebufferSize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == gBuffer->width && height == gBuffer->height))
        return;
    gBuffer.reset(); // release the old targets before allocating new ones
    gBuffer = std::make_unique<GBuffer>(width, height, depthStencilOf(0));
    fitDefaultCamera(width, height);
}

void Renderer::frame() {
    timer.beginFrame();
    timer.measure(Pass::Uploads, [this] { uploadBlocksAndTileLists(); });
    timer.measure(Pass::Geometry, [this] { geometryPass(); });
    // The G-buffer views show what is stored, untouched by tone mapping.
    const bool linear = linearFrames() && view == GBufferView::Lit;
    timer.measure(Pass::Lighting, [this, linear] {
        if (!linear) {
            lightingPass();
            return;
        }
        linearLightingPass();
        blendPass();
    });
    if (linear)
        timer.measure(Pass::ToneMap, [this] { toneMapPass(); });
    else
        timer.skip(Pass::ToneMap);
    timer.measure(Pass::DepthCopy, [this] { copyDepth(); });
    timer.measure(Pass::Markers, [this] { bulbPass(); });
    timer.endFrame();
}

void Renderer::uploadBlocksAndTileLists() {
    // The whole camera block goes up every frame, moved or not.
    cameraBuffer.loadSub(Camera::current()->getData(), static_cast<int>(sizeof(CameraData)), 0);
    Light::upload(lightBuffer);
    Sun::upload(sunBuffer);
    // With the other uploads, before any pass draws: built while the lighting
    // pass is set up, they made the driver fault in fresh memory mid-frame.
    lightTiles.build(Camera::current()->getVP(), Light::data, Light::count, gBuffer->width, gBuffer->height);
}

// Each model by its shading model's program; BLEND materials wait for the
// blend pass.
void Renderer::geometryPass() {
    gBuffer->framebuffer.use(GL_FRAMEBUFFER);
    geometryProgram.use();
    // Clears all four targets to (0, 0, 0, 1): a zero normal marks "no geometry".
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Model& model : scene.models)
        if (!drawsPbr(model))
            model.render(geometryProgram, materialBuffer);
    if (!linearFrames())
        return;
    pbrGeometryProgram.use();
    pbrMaterials.reset();
    for (Model& model : scene.models)
        if (drawsPbr(model) && !blends(model))
            model.renderPbr(pbrGeometryProgram, pbrMaterials);
}

bool Renderer::drawsPbr(const Model& model) const {
    return model.pbr != nullptr && shading.shadingModel.value_or(model.shading) == ShadingModel::Pbr;
}

bool Renderer::linearFrames() const {
    return std::any_of(scene.models.begin(), scene.models.end(), [this](const Model& m) { return drawsPbr(m); });
}

void Renderer::lightingPass() {
    FBO::useDefault(GL_FRAMEBUFFER);
    useShadingProgram();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindGBufferAndTiles();
    quad.render();
}

// Each target binds to the unit equal to its type: 0, 1, 2, 3; the lists of
// the lights that may reach each tile go to unit 4.
void Renderer::bindGBufferAndTiles() {
    gBuffer->position.use();
    gBuffer->normal.use();
    gBuffer->diffuseP.use();
    gBuffer->ambientSpecular.use();
    lightTiles.use();
}

// The lighting pass into the radiance target, the environment behind the
// scene if asked. The target's depth is the scene's: the quad must neither
// test against it nor overwrite it, so the depth test is off while it draws.
void Renderer::linearLightingPass() {
    gBuffer->radianceFramebuffer.use(GL_FRAMEBUFFER);
    lightingProgram.use();
    setEnvironmentUniforms(lightingProgram, true);
    glClear(GL_COLOR_BUFFER_BIT);
    bindGBufferAndTiles();
    environment.bind();
    glDisable(GL_DEPTH_TEST);
    quad.render();
    glEnable(GL_DEPTH_TEST);
}

std::vector<Model*> Renderer::blendedModelsBackToFront() {
    const glm::vec3 eye = glm::inverse(Camera::current()->getView())[3];
    std::vector<std::pair<float, Model*>> byDistance;
    for (Model& model : scene.models)
        if (drawsPbr(model) && blends(model))
            byDistance.emplace_back(glm::distance(eye, glm::vec3(model.getTransformMatrix()[3])), &model);
    std::sort(byDistance.begin(), byDistance.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Model*> models;
    for (const auto& [distance, model] : byDistance)
        models.push_back(model);
    return models;
}

// The environment's settings in `program`, which is current, set afresh by
// every pass that lights: a frame that is not linear never shows the
// environment behind the scene, whatever a linear frame before it did.
void Renderer::setEnvironmentUniforms(ShaderProgram& program, bool linear) {
    const float strength = shading.environmentOn ? shading.environmentStrength : 0.0f;
    glUniform1f(static_cast<GLint>(program.getUniformLoc("environmentStrength")), strength);
    glUniform1i(static_cast<GLint>(program.getUniformLoc("environmentShown")), linear && shading.showEnvironment);
}

// BLEND materials over the lit picture in the radiance target, each lit as
// the lighting pass lights, furthest first (by their origins), tested
// against the scene's depth without writing it. Puts back what the other
// passes draw with: no blending, depth writes on.
void Renderer::blendPass() {
    const std::vector<Model*> models = blendedModelsBackToFront();
    if (models.empty())
        return;
    gBuffer->radianceFramebuffer.use(GL_FRAMEBUFFER);
    blendProgram.use();
    setEnvironmentUniforms(blendProgram, true);
    lightTiles.use();
    environment.bind();
    pbrMaterials.reset();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (Model* model : models)
        model->renderPbr(blendProgram, pbrMaterials);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// The radiance target through exposure, the tone-mapping curve and the sRGB
// encoding into the window. The quad writes every pixel and the depth copy
// then writes every pixel's depth, so nothing is cleared, and the depth test
// is off while the quad draws: its own depth would only be overwritten.
void Renderer::toneMapPass() {
    FBO::useDefault(GL_FRAMEBUFFER);
    toneMapProgram.use();
    glUniform1f(static_cast<GLint>(toneMapProgram.getUniformLoc("exposure")), shading.exposure);
    glUniform1i(static_cast<GLint>(toneMapProgram.getUniformLoc("toneMap")), static_cast<GLint>(shading.toneMap));
    gBuffer->radiance.use();
    glDisable(GL_DEPTH_TEST);
    quad.render();
    glEnable(GL_DEPTH_TEST);
}

// The lit picture, or the program that maps one G-buffer target to colours.
void Renderer::useShadingProgram() {
    if (view == GBufferView::Lit) {
        lightingProgram.use();
        setEnvironmentUniforms(lightingProgram, false);
        return;
    }
    viewProgram.use();
    glUniform1i(static_cast<GLint>(viewProgram.getUniformLoc("target")), static_cast<GLint>(view));
    glUniform3fv(static_cast<GLint>(viewProgram.getUniformLoc("boundsMin")), 1, glm::value_ptr(placedScene.bounds.min));
    glUniform3fv(static_cast<GLint>(viewProgram.getUniformLoc("boundsSize")), 1, glm::value_ptr(placedScene.bounds.size()));
}

// The scene's depth into the window, so that the bulbs are hidden behind it.
void Renderer::copyDepth() {
    if (!gBuffer->depthBlits) {
        depthCopyPass();
        return;
    }
    FBO::useDefault(GL_DRAW_FRAMEBUFFER);
    gBuffer->framebuffer.use(GL_READ_FRAMEBUFFER);
    const int w = gBuffer->width;
    const int h = gBuffer->height;
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// Where the window's depth format is not the G-buffer's, a blit of depth is
// an error: a full-screen pass writes each pixel's depth instead, through
// the depth test set to always pass (a disabled test would write no depth)
// and with colour writes off, so the lit picture stays. Puts back the depth
// function and colour mask every other pass draws with: GL_LESS, all channels.
void Renderer::depthCopyPass() {
    FBO::useDefault(GL_FRAMEBUFFER);
    depthCopyProgram.use();
    gBuffer->depth.use();
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    quad.render();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
}

void Renderer::bulbPass() {
    FBO::useDefault(GL_FRAMEBUFFER);
    bulbProgram.use();
    Light::render(bulbProgram, materialBuffer, lightTiles);
}
