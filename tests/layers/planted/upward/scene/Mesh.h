#pragma once
// A planted scene header that includes one of the layer below: allowed.
#include "Handle.h"
