#pragma once
// A texture's mip levels drawn from its first by a program of the
// renderer's own. glGenerateMipmap fills them just as well, but llvmpipe
// builds and compiles a blit shader for every texel format in every process
// (0.1 to 0.15 s each, most of a textured model's start-up), while this
// program's compiled forms come from the driver's shader cache.
//
// Each level is read from the one above, every texel bilinearly at its
// centre. Where a side is a power of two that centre lies exactly between
// texels, so the level is the mean of 2 x 2 blocks as the driver's own
// filter computes it, and on llvmpipe the same bytes as glGenerateMipmap's.
// Any other size is left to glGenerateMipmap, whose odd sides weigh texels
// in ways a bilinear read does not reproduce to the bit.

#include <memory>

enum class TexelEncoding;

// The levels of a full chain for width x height: down to 1 x 1.
int mipLevelCount(int width, int height);

class MipLevels {
public:
    // Makes no GL object yet: the program (from shaders/ in the working
    // directory), its framebuffer and sampler are built by the first fill
    // that draws.
    MipLevels();
    ~MipLevels();

    // Fills every level after the first of `texture`, bound on unit
    // GL_TEXTURE0 + `unit` and width x height at level 0, whose storage
    // holds mipLevelCount(width, height) levels. sRGB texels are averaged in
    // linear light and encoded again, as GL asks of glGenerateMipmap.
    // Draws through its own framebuffer, which has no depth attachment, and
    // sets the colour mask, the polygon mode, blending and culling to GL's
    // initial values (all channels, fill, off, off). Leaves the window's
    // framebuffer bound, the viewport as it found it, no program in use, no
    // vertex array bound, no sampler on the unit and the texture bound there
    // with its base and maximum level the first and last of its chain.
    void fill(unsigned int texture, unsigned int unit, int width, int height, TexelEncoding encoding);

private:
    struct Drawing;
    std::unique_ptr<Drawing> drawing;
};
