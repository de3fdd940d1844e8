#pragma once
// The deferred renderer: every GL object of the pipeline, built once, and the
// passes of one frame.
//
// The members are declared in the order they are created; C++ destroys them
// in the reverse order, which is the order the pipeline must release them in.

#include "Buffers.h"
#include "Model.h"
#include "Scene.h"
#include "Shader.h"
#include "Texture.h"
#include "TileLightLists.h"

#include <memory>

// The off-screen targets of the geometry pass. They follow the window's
// framebuffer size, so the whole bundle is rebuilt when that changes.
struct GBuffer {
    // Leaves the window's framebuffer bound.
    GBuffer(int width, int height);

    int width;
    int height;
    FBO framebuffer;
    Texture position;        // unit 0, RGB32F
    Texture normal;          // unit 1, RGB16F
    Texture diffuseP;        // unit 2, RGBA16F
    Texture ambientSpecular; // unit 3, RGBA8
    RBO depth;
};

class Renderer {
public:
    // Needs a current GL 4.6 context with depth testing enabled. Takes two
    // lights from the pool and leaves the bulb program in use.
    Renderer(int framebufferWidth, int framebufferHeight);

    // Follows the window's framebuffer: rebuilds the G-buffer and sets the
    // default camera's aspect when the size changed. Sizes of 0 (a minimised
    // window) are ignored.
    void setFramebufferSize(int width, int height);

    // One frame: block uploads, geometry pass, lighting pass, depth copy,
    // bulb pass. The caller swaps buffers.
    void frame();

    Scene& demoScene() { return scene; }
    const GBuffer& gBufferTargets() const { return *gBuffer; }

private:
    void geometryPass();
    void lightingPass();
    void copyDepth();
    void bulbPass();

    ShaderProgram geometryProgram;
    Scene scene;
    UBO cameraBuffer;
    UBO materialBuffer;
    UBO lightBuffer;
    UBO sunBuffer;
    std::unique_ptr<GBuffer> gBuffer;
    ShaderProgram lightingProgram;
    TileLightLists lightTiles;
    Model quad;
    ShaderProgram bulbProgram;
};
