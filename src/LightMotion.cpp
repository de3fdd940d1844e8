// The drift of the extra lights, one step a frame.

#include "LightMotion.h"

#include "Lights.h"

#include <algorithm>
#include <utility>

LightMotion::LightMotion(std::vector<Light*> lights, std::vector<LightPlacement> placements)
    : lights(std::move(lights)), placements(std::move(placements)) {
    const std::size_t followed = std::min(this->lights.size(), this->placements.size());
    this->lights.resize(followed);
    this->placements.resize(followed);
}

void LightMotion::advance(double seconds) {
    if (lights.empty())
        return;
    time += seconds;
    for (std::size_t i = 0; i < lights.size(); ++i)
        // An edit of a freed slot would make the next upload throw.
        if (lights[i]->index >= 0)
            lights[i]->e_position() = driftedPosition(placements[i], time);
}
