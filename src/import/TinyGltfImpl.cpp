// tinygltf's implementation. The options the glTF import relies on are set
// for the whole library (CMakeLists.txt): no image decoder or writer of its
// own, since images go through the texture path's decoder and checks, and
// no reading of external images, whose URIs the import resolves itself.

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
