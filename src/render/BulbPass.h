#pragma once
// The bulb pass behind Light::render: every light whose markers may be on
// screen gets its bulb, at the detail its size there needs, and its range
// sphere, in a fixed number of draw calls whatever the number of lights.

#include "FrameOptions.h"
#include "TileLightLists.h"

#include <memory>

class ShaderProgram;
class UBO;

// The bulb's levels of detail, the range spheres and the instance buffer
// they share, built once with the renderer: the constructor imports the
// bulb models. Holds GL objects, so it needs a current context from
// construction to destruction. Its parts are Bulbs.cpp's own.
class BulbPass {
public:
    // Throws what the import of a bulb model throws.
    BulbPass();
    ~BulbPass();
    BulbPass(const BulbPass&) = delete;
    BulbPass& operator=(const BulbPass&) = delete;

    // Draws the markers `shown` asks for at every live light, from the
    // records the last Light::upload left and the lights as `onScreen`
    // projected them for this frame's camera and its target, into the
    // framebuffer bound for drawing. `program`, the bulb program, must be
    // current; `material` is the material block. Leaves the range spheres'
    // program current when it drew them.
    //
    // Each model of each level of the bulb and each group of spheres is drawn
    // once for all of their lights, instanced; the shaders take each
    // instance's light from the per-instance attribute and read it from the
    // light block, or past its records from the buffer texture on unit
    // binding::moreLights, which must hold them (LightStorage::bind).
    void draw(ShaderProgram& program, UBO& material, const TileLightLists& onScreen, const FrameOptions& shown);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
