// A planted unit left at the top of the tree, in no layer's folder.
#include "Handle.h"
