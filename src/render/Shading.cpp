// The tone-mapping curves' names.

#include "Shading.h"

namespace {

const char* const names[toneMapCount] = {"none", "neutral", "aces"};

} // namespace

const char* toneMapName(ToneMap toneMap) { return names[static_cast<int>(toneMap)]; }

std::optional<ToneMap> toneMapNamed(const std::string& name) {
    for (int i = 0; i < toneMapCount; ++i)
        if (name == names[i])
            return static_cast<ToneMap>(i);
    return std::nullopt;
}
