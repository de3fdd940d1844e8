#pragma once
// The lights of `--lights N` (and of any later change of that count): their
// pattern over the scene's surface, taken from and given back to the pool,
// and their drift, advanced by the frame loop through the pool's edit
// accessors.

#include "LightScatter.h"

#include <vector>

class Light;

class ExtraLights {
public:
    // No pattern: setCount takes nothing and advance does nothing.
    ExtraLights() = default;
    // The pattern of scatterLights over `surface` for every slot of the pool
    // past the first `kept`, which stay the caller's. Takes no light yet,
    // and scatters none until a count above 0 or the pattern is asked for:
    // over a million triangles the scatter costs a visible part of the
    // start-up, which most runs never use. So `surface` is kept by
    // reference and must outlive this object.
    ExtraLights(const std::vector<SurfaceTriangle>& surface, unsigned int kept);
    ExtraLights(std::vector<SurfaceTriangle>&& surface, unsigned int kept) = delete;

    // Makes the lights past the first `kept` the first `count` of the
    // pattern (at most all of it), taking or freeing only the difference:
    // lights are freed from the highest index down, so no other light's
    // record moves. A light taken starts where its drift has got to. All of
    // them take the size shrinkForCount gives their number, so past
    // fullSizeLightCount a change of count resizes every light.
    // Expects the pool's lights past `kept` to be this object's alone.
    void setCount(unsigned int count);
    unsigned int count() const { return static_cast<unsigned int>(lights.size()); }

    // Moves every light taken `seconds` further along its loop, through
    // e_position, so that the next upload sends the moved records as one
    // range.
    void advance(double seconds);
    // Seconds of drift so far.
    double elapsed() const { return time; }

    // The placements at their full size, in the order their lights are taken.
    const std::vector<LightPlacement>& pattern() const;

private:
    void resizeTaken(float factor);

    const std::vector<SurfaceTriangle>* surface = nullptr;
    unsigned int patternSize = 0;
    mutable std::vector<LightPlacement> placements; // made by the first call of pattern()
    mutable bool scattered = false;
    std::vector<Light*> lights;
    std::vector<LightPlacement> sized; // the taken lights' placements at the size of their number
    float factor = 1.0f;
    double time = 0.0;
};
