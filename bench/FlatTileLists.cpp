// The frame benchmarks' baseline for the tile lists' depth step: in place of
// src/render/TileDepthCulling.cpp, the lists stay as their footprints made
// them, as they were before the step.

#include "TileDepthCulling.h"

TileDepthCulling::TileDepthCulling() = default;

void TileDepthCulling::cull(const TileLightLists&, Texture&, Texture&) {}
