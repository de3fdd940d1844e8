// The names of the tone-mapping curves and of the shading models.

#include "Shading.h"

namespace {

// Indexed by the enumerator's value, so the order must follow ToneMap's: Aces is 2 and reads
// "aces".
const char* const names[toneMapCount] = {"none", "neutral", "aces"};
const char* const modelNames[] = {"phong", "pbr"};

} // namespace

const char* toneMapName(ToneMap toneMap) { return names[static_cast<int>(toneMap)]; }

// The match is exact and case-sensitive: "aces" gives index 2, "ACES" gives none.
std::optional<ToneMap> toneMapNamed(const std::string& name) {
    for (int i = 0; i < toneMapCount; ++i)
        if (name == names[i])
            return static_cast<ToneMap>(i);
    return std::nullopt;
}

const char* shadingModelName(ShadingModel model) { return modelNames[static_cast<int>(model)]; }

std::optional<ShadingModel> shadingModelNamed(const std::string& name) {
    // A model added to the enum must be listed here too, or its name is not found.
    for (ShadingModel model : {ShadingModel::Phong, ShadingModel::Pbr})
        if (name == shadingModelName(model))
            return model;
    return std::nullopt;
}
