// The extra lights: taken and freed as their count changes, and moved one
// step a frame.

#include "ExtraLights.h"

#include "Lights.h"

#include <algorithm>

// The min keeps the unsigned subtraction from wrapping: a `kept` above the capacity leaves a
// pattern of size 0.
ExtraLights::ExtraLights(const std::vector<SurfaceTriangle>& surface, unsigned int kept)
    : surface(&surface),
      patternSize(static_cast<unsigned int>(Light::capacity) - std::min(kept, unsigned(Light::capacity))) {}

const std::vector<LightPlacement>& ExtraLights::pattern() const {
    if (!scattered && surface != nullptr)
        placements = scatterLights(patternSize, *surface);
    // Set even when the result is empty, so the scatter runs at most once.
    scattered = true;
    return placements;
}

void ExtraLights::setCount(unsigned int count) {
    if (count == 0 && lights.empty())
        return; // nothing to take or free, so nothing to scatter yet
    // The call to pattern() also fills `placements`, which the steps below index directly.
    count = std::min(count, static_cast<unsigned int>(pattern().size()));
    while (lights.size() > count) {
        lights.back()->destroy();
        lights.pop_back();
        sized.pop_back();
    }
    // Must precede the additions: it updates `factor`, which sizes the new lights, and resizes
    // only those already taken.
    resizeTaken(shrinkForCount(count));
    if (lights.size() == count)
        return;
    const std::size_t first = lights.size();
    for (std::size_t i = first; i < count; ++i)
        sized.push_back(shrunk(placements[i], factor));
    for (Light* light : addLights({sized.begin() + static_cast<std::ptrdiff_t>(first), sized.end()}))
        lights.push_back(light);
    for (std::size_t i = first; i < lights.size(); ++i)
        lights[i]->e_position() = driftedPosition(sized[i], time);
}

void ExtraLights::resizeTaken(float newFactor) {
    if (newFactor == factor)
        return;
    factor = newFactor;
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // Starts from the full-size placement, since scaling `sized` again would compound the old
        // factor with the new.
        sized[i] = shrunk(placements[i], factor);
        lights[i]->e_radius() = sized[i].radius;
        lights[i]->e_position() = driftedPosition(sized[i], time);
    }
}

void ExtraLights::advance(double seconds) {
    // With no lights taken the drift clock stands still.
    if (lights.empty())
        return;
    time += seconds;
    for (std::size_t i = 0; i < lights.size(); ++i)
        lights[i]->e_position() = driftedPosition(sized[i], time);
}
