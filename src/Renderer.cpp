// The renderer's start-up (scene, lights, blocks, G-buffer, programs, quad)
// and the passes of a frame.

#include "Renderer.h"

#include "Camera.h"
#include "Lights.h"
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

Scene importDemoScene() {
    Scene scene = loadOBJtoScene("../resources/models/blob.obj", "../resources/models/", "../resources/textures/");
    placeRoot(scene, demoPlacement);
    recolourDemoScene(scene);
    return scene;
}

// The positions the scene's vertex buffers hold, before any transform;
// imported models share one buffer, so each buffer is read once.
Bounds vertexBounds(const Scene& scene) {
    Bounds bounds;
    std::vector<unsigned int> seen;
    std::vector<glm::vec3> positions;
    for (const Model& model : scene.models) {
        if (std::find(seen.begin(), seen.end(), model.vertex_vbo.handler) != seen.end())
            continue;
        seen.push_back(model.vertex_vbo.handler);
        positions.resize(model.verteces_count);
        glGetNamedBufferSubData(model.vertex_vbo.handler, 0,
                                static_cast<GLsizeiptr>(positions.size() * sizeof(glm::vec3)), positions.data());
        for (const glm::vec3& position : positions)
            bounds.add(position);
    }
    return bounds;
}

// A model of the user's, centred and scaled into the frame. Its MTL file
// sits beside it; its textures there, or with the demo's, so that a bare
// copy of a bundled model still finds its maps.
Scene importFramedModel(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    Scene scene = loadOBJtoScene(path.c_str(), folder.c_str(), {folder, "../resources/textures/"});
    placeRoot(scene, frameToFit(vertexBounds(scene)));
    return scene;
}

Scene importScene(const std::string& modelPath) {
    return modelPath.empty() ? importDemoScene() : importFramedModel(modelPath);
}

// Trilinear minification for whichever texture the import left bound on
// the active unit; the G-buffer created next binds its own textures.
void filterBoundTextureTrilinearly() { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR); }

// What the renderer sets up before its buffers, in this order.
Scene setUpScene(const std::string& modelPath) {
    Scene scene = importScene(modelPath);
    glClearColor(0, 0, 0, 1);
    placeDemoLights();
    filterBoundTextureTrilinearly();
    return scene;
}

// The root's placement (placeRoot) applied to the scene's vertex bounds.
Bounds worldBoundsOf(const Scene& scene) {
    Placement placement;
    placement.scale = scene.root.c_scale().x;
    placement.position = scene.root.c_position();
    return placed(vertexBounds(scene), placement);
}

// Only the built-in camera is ours to reshape; a camera the application
// made current keeps the projection it was given.
void fitDefaultCamera(int width, int height) {
    if (Camera::defaultIsCurrent() && width > 0 && height > 0)
        Camera::current()->setPerspective(60.0f, static_cast<float>(width) / static_cast<float>(height));
}

const unsigned int colourAttachments[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                          GL_COLOR_ATTACHMENT3};

} // namespace

GBuffer::GBuffer(int width, int height)
    : width(width),
      height(height),
      framebuffer(colourAttachments, 4),
      // Each target attaches itself to the framebuffer bound just above.
      position(width, height, GL_COLOR_ATTACHMENT0, 0, GL_RGB32F, GL_RGB, GL_FLOAT),
      normal(width, height, GL_COLOR_ATTACHMENT1, 1, GL_RGB16F, GL_RGB, GL_FLOAT),
      diffuseP(width, height, GL_COLOR_ATTACHMENT2, 2, GL_RGBA16F, GL_RGBA, GL_FLOAT),
      ambientSpecular(width, height, GL_COLOR_ATTACHMENT3, 3, GL_RGBA, GL_RGBA, GL_FLOAT),
      depth(width, height, GL_DEPTH_COMPONENT) {
    framebuffer.assignRenderBuffer(depth.getHandler(), GL_DEPTH_ATTACHMENT);
    FBO::useDefault(GL_FRAMEBUFFER);
}

Renderer::Renderer(int framebufferWidth, int framebufferHeight, const std::string& modelPath)
    : geometryProgram(makeGeometryProgram()),
      scene(setUpScene(modelPath)),
      worldBounds(worldBoundsOf(scene)),
      cameraBuffer(blockBufferSize(sizeof(CameraData)), 0),
      materialBuffer(blockBufferSize(sizeof(Material)), 1),
      lightBuffer(blockBufferSize(Light::getUBOsize()), 2),
      sunBuffer(blockBufferSize(sizeof(Sun)), 3),
      gBuffer(std::make_unique<GBuffer>(framebufferWidth, framebufferHeight)),
      lightingProgram(makeLightingProgram()),
      viewProgram(makeGBufferViewProgram()),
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
    gBuffer = std::make_unique<GBuffer>(width, height);
    fitDefaultCamera(width, height);
}

void Renderer::frame() {
    // The whole camera block goes up every frame, moved or not.
    cameraBuffer.loadSub(Camera::current()->getData(), static_cast<int>(sizeof(CameraData)), 0);
    Light::upload(lightBuffer);
    Sun::upload(sunBuffer);
    // With the other uploads, before any pass draws. Built in the middle of
    // setting up the lighting pass, they made llvmpipe fault in about 15 MB
    // afresh in one frame a few frames in (with two rasteriser threads,
    // always the fourth), which a kept heap is there to avoid.
    lightTiles.build(Camera::current()->getVP(), Light::data, Light::count, gBuffer->width, gBuffer->height);

    geometryPass();
    lightingPass();
    copyDepth();
    bulbPass();
}

void Renderer::geometryPass() {
    gBuffer->framebuffer.use(GL_FRAMEBUFFER);
    geometryProgram.use();
    // Clears all four targets to (0, 0, 0, 1): a zero normal marks "no geometry".
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.render(geometryProgram, materialBuffer);
}

void Renderer::lightingPass() {
    FBO::useDefault(GL_FRAMEBUFFER);
    useShadingProgram();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each target binds to the unit equal to its type: 0, 1, 2, 3; the
    // lists of the lights that may reach each tile go to unit 4.
    gBuffer->position.use();
    gBuffer->normal.use();
    gBuffer->diffuseP.use();
    gBuffer->ambientSpecular.use();
    lightTiles.use();
    quad.render();
}

// The lit picture, or the program that maps one G-buffer target to colours.
void Renderer::useShadingProgram() {
    if (view == GBufferView::Lit) {
        lightingProgram.use();
        return;
    }
    viewProgram.use();
    glUniform1i(static_cast<GLint>(viewProgram.getUniformLoc("target")), static_cast<GLint>(view));
    glUniform3fv(static_cast<GLint>(viewProgram.getUniformLoc("boundsMin")), 1, glm::value_ptr(worldBounds.min));
    glUniform3fv(static_cast<GLint>(viewProgram.getUniformLoc("boundsSize")), 1, glm::value_ptr(worldBounds.size()));
}

// The scene's depth into the window, so that the bulbs are hidden behind it.
void Renderer::copyDepth() {
    FBO::useDefault(GL_DRAW_FRAMEBUFFER);
    gBuffer->framebuffer.use(GL_READ_FRAMEBUFFER);
    const int w = gBuffer->width;
    const int h = gBuffer->height;
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

void Renderer::bulbPass() {
    FBO::useDefault(GL_FRAMEBUFFER);
    bulbProgram.use();
    Light::render(bulbProgram, materialBuffer, lightTiles);
}
