// The import's progress line: nothing for an import shorter than its delay;
// past it, one line redrawn in place with the stage, ended once.

#include "ImportProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string written(std::FILE* file) {
    std::rewind(file);
    std::string out;
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
}

TEST(ImportProgressTest, AShortImportPrintsNothing) {
    std::FILE* out = std::tmpfile();
    {
        ImportProgress progress("small.obj", out, std::chrono::hours(1));
        progress.stage("textures", 1, 2);
    }
    EXPECT_EQ(written(out), "");
    std::fclose(out);
}

TEST(ImportProgressTest, ALongImportShowsItsStagesOnOneLine) {
    std::FILE* out = std::tmpfile();
    {
        ImportProgress progress("big.gltf", out, std::chrono::milliseconds(0));
        progress.stage("textures", 3, 7);
        // The ticker draws within a tenth of a second; wait for a redraw.
        for (int i = 0; i < 100 && written(out).find("textures") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string text = written(out);
    EXPECT_NE(text.find("\rdeferred: importing big.gltf: textures 3 of 7 ("), std::string::npos) << text;
    EXPECT_NE(text.find("\rdeferred: importing big.gltf: done ("), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended once";
    std::fclose(out);
}

} // namespace
