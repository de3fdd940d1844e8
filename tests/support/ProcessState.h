#pragma once
// The product's process-wide state that tests change, and how each part of
// it is put back as the program starts with it: the light pool, the sun, the
// built-in camera and what the input callbacks keep.

#include "Camera.h"

// Frees every live light; the free slots keep their last settings.
void freeAllLights();
// Frees every live light and resets every slot, so that no flag or setting
// leaks into the next test.
void emptyLightPool();
// Direction (0, 1, 0) and colour 0.4 grey, marked for upload.
void resetSun();
// The built-in camera's position, rotation and projection as it was built.
// While a camera of the test's own is current there is nothing to reset: a
// camera stops being current when it is destroyed.
void resetDefaultCamera();
// A camera of the test's own, built as the built-in one is (looking along
// +z, aspect 4/3, 60 degrees), for turning or flying without touching it.
Camera cameraLikeTheDefault();

// The next cursor event only records where the cursor is.
void resetMouseLook();
// No key held, the lit view, the lights not paused, and the range spheres
// and bulbs shown (R and B switch them).
void resetKeyboard();

// All of the above but emptyLightPool: the lights freed, the sun, the
// camera, mouse look and the keyboard as at start.
void resetProcessState();
