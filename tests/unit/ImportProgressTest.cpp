// The import's progress line: nothing for an import shorter than its delay;
// past it, one line redrawn in place with the stage, ended once.

#include "ImportProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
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

// An import that throws ends its line saying so, not "done", while the
// exception goes on to the caller.
TEST(ImportProgressTest, AFailedImportEndsItsLineSayingSo) {
    std::FILE* out = std::tmpfile();
    EXPECT_THROW(
        {
            ImportProgress progress("broken.gltf", out, std::chrono::milliseconds(0));
            progress.stage("textures", 1, 2);
            throw std::runtime_error("a texture cannot be read");
        },
        std::runtime_error);
    const std::string text = written(out);
    EXPECT_NE(text.find("\rdeferred: importing broken.gltf: failed ("), std::string::npos) << text;
    EXPECT_EQ(text.find("done"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended once";
    std::fclose(out);
}

// A progress line made while another exception unwinds (an import run from
// a destructor's clean-up) still ends "done" when its own import succeeds.
TEST(ImportProgressTest, AnImportDuringAnotherUnwindingIsDone) {
    std::FILE* out = std::tmpfile();
    struct ImportsWhileUnwinding {
        std::FILE* out;
        ~ImportsWhileUnwinding() { ImportProgress progress("cleanup.obj", out, std::chrono::milliseconds(0)); }
    };
    try {
        ImportsWhileUnwinding cleanup{out};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    const std::string text = written(out);
    EXPECT_NE(text.find("\rdeferred: importing cleanup.obj: done ("), std::string::npos) << text;
    std::fclose(out);
}

} // namespace
