#pragma once
// A render-layer header that the planted scene unit must not reach.
#include "Mesh.h"
