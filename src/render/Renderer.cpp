// The renderer's start-up (scene, lights, blocks, G-buffer, programs, quad)
// and the passes of a frame.

#include "Renderer.h"

#include "Bindings.h"
#include "Camera.h"
#include "GLRequirements.h"
#include "FileLights.h"
#include "Lights.h"
#include "ModelImport.h"
#include "PipelinePrograms.h"
#include "StartView.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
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
static_assert(blockBufferSize(Light::blockCapacity * sizeof(LightData) + sizeof(Light::count)) == 19216,
              "light block: 300 records of 64 bytes, then the count");
static_assert(blockBufferSize(sizeof(Sun)) == 32, "sun block: two vec3 slots");

// The scene is placed by its root alone: scaled, then moved.
void placeRoot(Scene& scene, const Placement& placement) {
    scene.root.e_scale() = glm::vec3(placement.scale);
    scene.root.e_position() = placement.position;
}

void recolourFirstModel(Scene& scene, const ModelColours& colours) {
    if (scene.models.empty())
        return;
    scene.models[0].material.kd = colours.diffuse;
    scene.models[0].material.ka = colours.ambient;
}

// The pool's slots that the content's own lights and the ones it keeps free
// leave to the model's.
unsigned int slotsForTheModel(const SceneContent& content) {
    const std::size_t taken = Light::count + content.lights.size() + content.slotsKeptFree;
    const auto capacity = static_cast<std::size_t>(Light::capacity);
    return taken < capacity ? static_cast<unsigned int>(capacity - taken) : 0;
}

// The content's model, where it asks, or framed, in its colours where it
// names some, and its own lights where it puts them.
ImportedScene importContent(const SceneContent& content, ModelReading& reading) {
    ImportedModel model = importModel(reading);
    const Placement placement = content.placement ? *content.placement : frameToFit(model.bounds);
    placeRoot(model.scene, placement);
    if (content.firstModelColours)
        recolourFirstModel(model.scene, *content.firstModelColours);
    return {std::move(model.scene), placedGeometry(std::move(model.triangles), model.bounds, placement),
            placeFileLights(model.lights, placement, slotsForTheModel(content))};
}

void reportLightsLeftOut(const std::string& path, const LightsLeftOut& leftOut) {
    if (leftOut.pastFreeSlots > 0)
        std::fprintf(stderr,
                     "deferred: %s: left out %u of its point and spot lights: the light pool has no free slot for "
                     "them\n",
                     path.c_str(), leftOut.pastFreeSlots);
    if (leftOut.directional > 0)
        std::fprintf(stderr, "deferred: %s: left out %u of its directional lights: the first one is the sun\n",
                     path.c_str(), leftOut.directional);
}

void setSun(const SunSetting& sun) {
    Sun::get().e_direction() = sun.direction;
    Sun::get().e_color() = sun.colour;
}

// The content's sun, then the model's own where it has one.
void lightTheScene(const SceneContent& content, const ImportedScene& imported) {
    if (content.sun)
        setSun(*content.sun);
    if (imported.fileLights.sun)
        setSun(*imported.fileLights.sun);
    reportLightsLeftOut(content.modelPath, imported.fileLights.leftOut);
}

// The content's lights, then the model's own.
std::vector<LightSetting> poolLightsOf(const SceneContent& content, const ImportedScene& imported) {
    std::vector<LightSetting> lights = content.lights;
    lights.insert(lights.end(), imported.fileLights.pool.begin(), imported.fileLights.pool.end());
    return lights;
}

// Trilinear minification for whichever texture the import left bound on
// the active unit; the G-buffer created next binds its own textures.
void filterBoundTextureTrilinearly() { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR); }

// The scene, and what the renderer sets up with it before its buffers.
ImportedScene setUpScene(const SceneContent& content, ModelReading& reading) {
    ImportedScene imported = importContent(content, reading);
    lightTheScene(content, imported);
    glClearColor(0, 0, 0, 1);
    filterBoundTextureTrilinearly();
    return imported;
}

// The state each pass draws with. The depth test is on in every pass with
// the default function, but for the depth copy drawn as a full-screen pass,
// which writes each pixel's depth through a test set to always pass (a
// disabled test would write no depth) with colour writes off, so that the
// lit picture stays. The linear frames' lighting and tone-mapping quads
// test no depth: the radiance target's depth is the scene's, which the quad
// must leave as it is, and the window's is written by the depth copy after
// (also where the lighting pass tone-maps into the window itself).
// The blend pass tests against the scene's depth without writing it.
const PassState geometryState{};
const PassState lightingState{};
const PassState linearLightingState{GL_LESS, false, false};
const PassState blendState{GL_LESS, true, false, true, GL_FILL, true};
const PassState toneMapState{GL_LESS, false, false};
const PassState depthBlitState{};
const PassState depthDrawState{GL_ALWAYS, true, true, false};
const PassState bulbState{};

constexpr float fieldOfView = 60.0f;

// Only the built-in camera is ours to reshape; a camera the application
// made current keeps the projection it was given.
void fitDefaultCamera(int width, int height) {
    if (Camera::defaultIsCurrent() && width > 0 && height > 0)
        Camera::current()->setPerspective(fieldOfView, static_cast<float>(width) / static_cast<float>(height));
}

// Whether the pool holds more lights than the light block's records.
bool lightsPastTheBlock() { return Light::count > static_cast<unsigned>(Light::blockCapacity); }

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

PoolLights::PoolLights(const std::vector<LightSetting>& settings) {
    try {
        for (const LightSetting& setting : settings) {
            Light& light = Light::getNew();
            taken.push_back(&light);
            light.e_color() = setting.colour;
            light.e_position() = setting.position;
            light.e_angle() = setting.angle;
            light.e_radius() = setting.radius;
            light.e_rotation() = setting.rotation;
        }
    } catch (...) {
        giveBack(); // no destructor runs after a throwing constructor
        throw;
    }
}

PoolLights::~PoolLights() { giveBack(); }

// A light someone else has already given back stays as it is.
void PoolLights::giveBack() {
    for (Light* light : taken)
        if (light->index >= 0)
            light->destroy();
    taken.clear();
}

GBuffer::GBuffer(int width, int height, const DepthStencil& window)
    : width(width),
      height(height),
      framebuffer(colourAttachments, 4),
      // Each target attaches itself to the framebuffer bound just above.
      position(width, height, GL_COLOR_ATTACHMENT0, binding::gPosition, GL_RGBA32F, GL_RGBA, GL_FLOAT),
      normal(width, height, GL_COLOR_ATTACHMENT1, binding::gNormal, GL_RGB16F, GL_RGB, GL_FLOAT),
      diffuseP(width, height, GL_COLOR_ATTACHMENT2, binding::gDiffuseP, GL_RGBA16F, GL_RGBA, GL_FLOAT),
      ambientSpecular(width, height, GL_COLOR_ATTACHMENT3, binding::gAmbientSpecular, GL_RGBA8, GL_RGBA, GL_FLOAT),
      depthFormat(depthTargetFor(window)),
      depth(width, height, depthFormat.attachment, binding::gDepth, static_cast<int>(depthFormat.internalFormat),
            static_cast<int>(depthFormat.format), depthFormat.dataType),
      // What the driver made of the sized format, against what the window holds.
      depthBlits(depthStencilOf(framebuffer.handler) == window && !windowIsMultisampled()),
      radianceFramebuffer(colourAttachments, 1),
      radiance(width, height, GL_COLOR_ATTACHMENT0, binding::radiance, GL_RGBA16F, GL_RGBA, GL_FLOAT) {
    glFramebufferTexture(GL_FRAMEBUFFER, depthFormat.attachment, depth.handler, 0);
    checkFramebufferComplete(framebuffer.handler, "G-buffer", missingTargets(gBufferTargets(*this), width, height));
    checkFramebufferComplete(radianceFramebuffer.handler, "radiance target",
                             missingTargets(radianceTargets(*this), width, height));
    FBO::useDefault(GL_FRAMEBUFFER);
}

Renderer::Renderer(int framebufferWidth, int framebufferHeight, const SceneContent& content,
                   const std::string& environmentPath)
    // The reading, a temporary of this full-expression, lives until the
    // constructor it delegates to has returned.
    : Renderer(framebufferWidth, framebufferHeight, content,
               *std::make_unique<ModelReading>(content.modelPath, content.materialFolder, content.textureFolders),
               environmentPath) {}

Renderer::Renderer(int framebufferWidth, int framebufferHeight, const SceneContent& content, ModelReading& reading,
                   const std::string& environmentPath)
    : environment(loadEnvironment(environmentPath)),
      geometryProgram(makeGeometryProgram()),
      fitsModel(!content.placement),
      pbrGeometryProgram(makePbrGeometryProgram()),
      imported(setUpScene(content, reading)),
      lights(poolLightsOf(content, imported)),
      // The blocks written while frames draw get stores meant for it; the
      // material block's store is made anew whenever the material changes.
      cameraBuffer(blockBufferSize(sizeof(CameraData)), binding::cameraBlock, GL_DYNAMIC_DRAW),
      materialBuffer(blockBufferSize(sizeof(Material)), binding::materialBlock),
      lightBuffer(blockBufferSize(Light::getUBOsize()), binding::lightBlock, GL_DYNAMIC_DRAW),
      sunBuffer(blockBufferSize(sizeof(Sun)), binding::sunBlock, GL_DYNAMIC_DRAW),
      gBuffer(std::make_unique<GBuffer>(framebufferWidth, framebufferHeight, depthStencilOf(0))),
      lightingProgram(makeLightingProgram()),
      manyLightsProgram(makeManyLightsProgram),
      toneMapProgram(makeToneMapProgram),
      blendProgram(makeBlendProgram),
      manyLightsBlendProgram(makeManyLightsBlendProgram),
      viewProgram(makeGBufferViewProgram),
      depthCopyProgram(makeDepthCopyProgram),
      quad(makeFullScreenQuad()),
      bulbProgram(makeBulbProgram) {
    // The pool and the sun send only what changed since their last upload,
    // which may have gone to an earlier renderer's buffers.
    Light::uploadAllNext();
    Sun::uploadAllNext();
    if (fitsModel)
        showStartView();
    else
        fitDefaultCamera(framebufferWidth, framebufferHeight);
}

void Renderer::showStartView() {
    if (!Camera::defaultIsCurrent())
        return;
    Camera& camera = *Camera::current();
    const float aspect = static_cast<float>(gBuffer->width) / static_cast<float>(gBuffer->height);
    if (!fitsModel) {
        camera = Camera(aspect, glm::vec3(0.0f), glm::vec3(0.0f, 180.0f, 0.0f), fieldOfView);
        return;
    }
    const StartView start = startViewOf(imported.placed.triangles, imported.placed.bounds, fieldOfView, aspect);
    camera.e_position() = start.position;
    camera.e_rotation() = start.rotation;
    camera.setClipPlanes(start.nearPlane, start.farPlane);
    camera.setPerspective(fieldOfView, aspect);
}

Renderer::~Renderer() = default;

void Renderer::setFramebufferSize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == gBuffer->width && height == gBuffer->height))
        return;
    gBuffer.reset(); // release the old targets before allocating new ones
    gBuffer = std::make_unique<GBuffer>(width, height, depthStencilOf(0));
    fitDefaultCamera(width, height);
}

void Renderer::frame(const FrameOptions& options) {
    timer.beginFrame();
    timer.measure(Pass::Uploads, [this] { uploadBlocksAndTileLists(); });
    timer.measure(Pass::Geometry, [this] { geometryPass(); });
    // The G-buffer views show what is stored, untouched by tone mapping.
    const bool linear = linearFrames() && options.view == GBufferView::Lit;
    // Blending mixes linear light, so BLEND materials need the radiance
    // target and a tone-mapping pass after them; without any, the lighting
    // pass tone-maps into the window itself and saves a full-screen pass.
    const bool blended = linear && anyDrawnBlended();
    const bool toneMapPassFollows = blended || (linear && separateToneMapping);
    timer.measure(Pass::Lighting, [this, &options, linear, blended, toneMapPassFollows] {
        if (!linear) {
            lightingPass(options.view);
            return;
        }
        linearLightingPass(blended, toneMapPassFollows);
        if (blended)
            blendPass();
    });
    if (toneMapPassFollows)
        timer.measure(Pass::ToneMap, [this] { toneMapPass(); });
    else
        timer.skip(Pass::ToneMap);
    // The window's depth is there for the markers alone. Without any to draw
    // (a user's model shows none unless asked) neither pass runs; on
    // llvmpipe the depth blit's first use alone costs a compile.
    if (Light::count > 0 && (options.bulbs || options.rangeSpheres)) {
        timer.measure(Pass::DepthCopy, [this] { copyDepth(); });
        timer.measure(Pass::Markers, [this, &options] { bulbPass(options); });
    } else {
        timer.skip(Pass::DepthCopy);
        timer.skip(Pass::Markers);
    }
    timer.endFrame();
}

void Renderer::startPass(const PassState& state, GLuint framebuffer) {
    applyPassState(state, framebuffer, gBuffer->width, gBuffer->height);
}

void Renderer::uploadBlocksAndTileLists() {
    // The whole camera block goes up every frame, moved or not.
    cameraBuffer.loadSub(Camera::current()->getData(), static_cast<int>(sizeof(CameraData)), 0);
    Light::upload(lightBuffer, moreLights.store);
    Sun::upload(sunBuffer);
    // With the other uploads, before any pass draws: built while the lighting
    // pass is set up, they made the driver fault in fresh memory mid-frame.
    lightTiles.build(Camera::current()->getVP(), Light::data, Light::count, gBuffer->width, gBuffer->height);
}

// Each model by its shading model's program; BLEND materials wait for the
// blend pass.
void Renderer::geometryPass() {
    startPass(geometryState, gBuffer->framebuffer.handler);
    geometryProgram.use();
    // Clears all four targets to (0, 0, 0, 1): a zero normal marks "no geometry".
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Model& model : imported.scene.models)
        if (!drawsPbr(model))
            model.render(geometryProgram, materialBuffer);
    if (linearFrames()) {
        pbrGeometryProgram.use();
        pbrMaterials.reset();
        for (Model& model : imported.scene.models)
            if (drawsPbr(model) && !blends(model))
                model.renderPbr(pbrGeometryProgram, pbrMaterials);
    }
    resetFaceState();
}

// Each model sets culling and winding for itself; the passes after the
// ones that draw models draw with neither.
void Renderer::resetFaceState() {
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

bool Renderer::drawsPbr(const Model& model) const {
    return model.pbr != nullptr && shading.shadingModel.value_or(model.shading) == ShadingModel::Pbr;
}

bool Renderer::drawnBlended(const Model& model) const { return drawsPbr(model) && blends(model); }

bool Renderer::linearFrames() const {
    return std::any_of(imported.scene.models.begin(), imported.scene.models.end(), [this](const Model& m) { return drawsPbr(m); });
}

bool Renderer::anyDrawnBlended() const {
    return std::any_of(imported.scene.models.begin(), imported.scene.models.end(),
                       [this](const Model& m) { return drawnBlended(m); });
}

// The records past the light block's, for the culling and the shading.
// Before a shading program reads the lists, the lights that miss their
// tiles' surfaces leave them (where that pays, TileDepthCulling). The
// surfaces are the G-buffer's: a blended one in front of them may be
// reached by a light that misses them all, so a frame that blends keeps
// the lists whole.
void Renderer::prepareLightLists(bool blendPassFollows) {
    moreLights.bind();
    if (!blendPassFollows)
        depthCulling.cull(lightTiles, gBuffer->position, gBuffer->normal);
}

void Renderer::lightingPass(GBufferView view) {
    prepareLightLists(false);
    startPass(lightingState, 0);
    useShadingProgram(view);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindGBufferAndTiles();
    quad.render();
}

// Each target binds to the unit its type names, the lists of the lights
// that may reach each tile to theirs (Bindings.h).
void Renderer::bindGBufferAndTiles() {
    gBuffer->position.use();
    gBuffer->normal.use();
    gBuffer->diffuseP.use();
    gBuffer->ambientSpecular.use();
    lightTiles.use();
}

// The lighting pass of linear light, the environment behind the scene if
// asked: into the radiance target where the tone-mapping pass follows,
// else tone-mapped into the window, which the quad covers whole, as the
// tone-mapping pass's does.
void Renderer::linearLightingPass(bool blendPassFollows, bool toneMapPassFollows) {
    prepareLightLists(blendPassFollows);
    startPass(linearLightingState, toneMapPassFollows ? gBuffer->radianceFramebuffer.handler : 0);
    if (toneMapPassFollows)
        glClear(GL_COLOR_BUFFER_BIT);
    ShaderProgram& program = currentLightingProgram();
    program.use();
    setEnvironmentUniforms(program, true);
    glUniform1i(static_cast<GLint>(program.getUniformLoc("toneMapsHere")), !toneMapPassFollows);
    setToneMapUniforms(program);
    bindGBufferAndTiles();
    environment.bind();
    quad.render();
}

ShaderProgram& Renderer::currentLightingProgram() {
    return lightsPastTheBlock() ? manyLightsProgram.get() : lightingProgram;
}

std::vector<Model*> Renderer::blendedModelsBackToFront() {
    const glm::vec3 eye = glm::inverse(Camera::current()->getView())[3];
    std::vector<std::pair<float, Model*>> byDistance;
    for (Model& model : imported.scene.models)
        if (drawnBlended(model))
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
// the lighting pass lights, furthest first (by their origins), blended by
// their alpha.
void Renderer::blendPass() {
    const std::vector<Model*> models = blendedModelsBackToFront();
    if (models.empty())
        return;
    startPass(blendState, gBuffer->radianceFramebuffer.handler);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ShaderProgram& program = lightsPastTheBlock() ? manyLightsBlendProgram.get() : blendProgram.get();
    program.use();
    setEnvironmentUniforms(program, true);
    glUniform1i(static_cast<GLint>(program.getUniformLoc("framebufferHeight")), gBuffer->height);
    lightTiles.use();
    environment.bind();
    pbrMaterials.reset();
    for (Model* model : models)
        model->renderPbr(program, pbrMaterials);
    resetFaceState();
}

// The radiance target through exposure, the tone-mapping curve and the sRGB
// encoding into the window. The quad writes every pixel and the depth copy
// then writes every pixel's depth, so nothing is cleared.
void Renderer::toneMapPass() {
    startPass(toneMapState, 0);
    ShaderProgram& program = toneMapProgram.get();
    program.use();
    setToneMapUniforms(program);
    gBuffer->radiance.use();
    quad.render();
}

// The exposure and the curve in `program`, which is current.
void Renderer::setToneMapUniforms(ShaderProgram& program) {
    glUniform1f(static_cast<GLint>(program.getUniformLoc("exposure")), shading.exposure);
    glUniform1i(static_cast<GLint>(program.getUniformLoc("toneMap")), static_cast<GLint>(shading.toneMap));
}

// The lit picture, or the program that maps one G-buffer target to colours.
void Renderer::useShadingProgram(GBufferView view) {
    if (view == GBufferView::Lit) {
        ShaderProgram& program = currentLightingProgram();
        program.use();
        setEnvironmentUniforms(program, false);
        glUniform1i(static_cast<GLint>(program.getUniformLoc("toneMapsHere")), GL_FALSE);
        return;
    }
    ShaderProgram& program = viewProgram.get();
    program.use();
    const Bounds& bounds = imported.placed.bounds;
    glUniform1i(static_cast<GLint>(program.getUniformLoc("target")), static_cast<GLint>(view));
    glUniform3fv(static_cast<GLint>(program.getUniformLoc("boundsMin")), 1, glm::value_ptr(bounds.min));
    glUniform3fv(static_cast<GLint>(program.getUniformLoc("boundsSize")), 1, glm::value_ptr(bounds.size()));
}

// The scene's depth into the window, so that the bulbs are hidden behind it.
void Renderer::copyDepth() {
    if (!gBuffer->depthBlits) {
        depthCopyPass();
        return;
    }
    startPass(depthBlitState, 0);
    gBuffer->framebuffer.use(GL_READ_FRAMEBUFFER);
    const int w = gBuffer->width;
    const int h = gBuffer->height;
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// Where the window's depth format is not the G-buffer's, a blit of depth is
// an error: a full-screen pass writes each pixel's depth instead.
void Renderer::depthCopyPass() {
    startPass(depthDrawState, 0);
    depthCopyProgram.get().use();
    gBuffer->depth.use();
    quad.render();
}

void Renderer::bulbPass(const FrameOptions& options) {
    startPass(bulbState, 0);
    moreLights.bind(); // the records of the lights past the block, which their markers read
    ShaderProgram& program = bulbProgram.get();
    program.use();
    Light::render(program, materialBuffer, lightTiles, bulbs, options);
}
