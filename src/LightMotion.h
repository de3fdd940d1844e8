#pragma once
// The drift of the extra lights around their anchors, advanced by the frame
// loop through the pool's edit accessors.

#include "LightScatter.h"

#include <vector>

class Light;

class LightMotion {
public:
    // Follows nothing: advance does nothing.
    LightMotion() = default;
    // Follows lights[i] along the loop of placements[i] (addLights' result
    // beside its argument); the lists are cut to the shorter one.
    LightMotion(std::vector<Light*> lights, std::vector<LightPlacement> placements);

    // Moves every followed light that is live `seconds` further along its
    // loop, through e_position, so that the next upload sends the moved
    // records as one range. A light freed since is left alone.
    void advance(double seconds);

    // Seconds of drift so far.
    double elapsed() const { return time; }

private:
    std::vector<Light*> lights;
    std::vector<LightPlacement> placements;
    double time = 0.0;
};
