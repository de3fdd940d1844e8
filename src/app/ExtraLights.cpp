// The extra lights: taken and freed as their count changes, and moved one
// step a frame.

#include "ExtraLights.h"

#include "Lights.h"

#include <algorithm>

// Moves a changing number of pool lights along a pattern fixed at construction. lights[i] always
// belongs to placements[i], so setCount adds and removes only at the end. Both setCount and
// advance derive positions from one shared time, which stands still while no light is held.
ExtraLights::ExtraLights(const std::vector<SurfaceTriangle>& surface, unsigned int kept)
    : placements(scatterLights(static_cast<unsigned int>(Light::capacity) - std::min(kept, unsigned(Light::capacity)),
                               surface)) {}

void ExtraLights::setCount(unsigned int count) {
    count = std::min(count, static_cast<unsigned int>(placements.size()));
    while (lights.size() > count) {
        lights.back()->destroy();
        lights.pop_back();
    }
    if (lights.size() == count)
        return;
    // With 3 lights held and a count of 5, this copies placements 3 and 4.
    const std::vector<LightPlacement> added(placements.begin() + static_cast<std::ptrdiff_t>(lights.size()),
                                            placements.begin() + count);
    const std::size_t first = lights.size();
    for (Light* light : addLights(added))
        lights.push_back(light);
    for (std::size_t i = first; i < lights.size(); ++i)
        lights[i]->e_position() = driftedPosition(placements[i], time);
}

void ExtraLights::advance(double seconds) {
    if (lights.empty())
        return;
    time += seconds;
    for (std::size_t i = 0; i < lights.size(); ++i)
        lights[i]->e_position() = driftedPosition(placements[i], time);
}
