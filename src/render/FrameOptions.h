#pragma once
// What the user asks of each frame: the keys and the panel write it, the
// frame loop and the passes read it.

#include "GBufferView.h"

struct FrameOptions {
    GBufferView view = GBufferView::Lit; // what the lighting pass shows
    bool bulbs = true;                   // the bulb pass draws the bulbs
    bool rangeSpheres = true;            // and the range spheres, each whatever the other does
    bool lightsPaused = false;           // the extra lights stand still
};
