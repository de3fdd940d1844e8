// A planted scene unit that includes a header of the render layer above it.
#include "Mesh.h"
#include "Pass.h"
