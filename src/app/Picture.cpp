// Reading the window's back buffer into a PNG file.

#include "Picture.h"

#include "Buffers.h"
#include "PngFile.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <vector>

bool saveWindowPicture(int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(height));
    FBO::useDefault(GL_READ_FRAMEBUFFER);
    glReadBuffer(GL_BACK);
    // Rows of three bytes are not padded to four.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows go bottom-up, a PNG's top-down.
    return writePngFile(path, width, height, pixels.data(), static_cast<int>(rowBytes), true);
}

std::string timeStampedPictureName(std::time_t seconds, int milliseconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[64];
    // Milliseconds are padded to three digits, so 7 becomes 007 and sorts before 012 within the
    // same second.
    std::snprintf(name, sizeof name, "deferred-%s-%03d.png", stamp, milliseconds);
    return name;
}
