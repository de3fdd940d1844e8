// The sun block: uploaded once after each edit and only after an edit,
// through whichever Sun the edit was made on.

#include "Lights.h"

#include "GLRecorder.h"
#include "GLTest.h"

#include <vector>

// The sun's first upload of a process is checked in a fresh process by
// LightPoolFreshProcessTest; these start from whatever state earlier tests
// left and sync it first.
namespace {

class SunTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        saved = Sun::instance;
        Sun::upload(block);
    }
    void TearDown() override {
        Sun::instance = saved;
        Sun::uploadReq = true;
        Sun::upload(block);
        GLTest::TearDown();
    }

    UBO block{32, 3};
    Sun saved{glm::vec3(0.0f), glm::vec3(0.0f)};
};

TEST_F(SunTest, OnlyEditAccessorsCauseAnUploadAndEachOnlyOnce) {
    GLRecorder rec;
    Sun::upload(block);
    EXPECT_EQ(rec.count("glBufferSubData"), 0u) << "nothing was edited";

    Sun other(glm::vec3(1.0f), glm::vec3(1.0f));
    const Sun& sun = Sun::get();
    EXPECT_EQ(&sun.c_color(), &Sun::instance.color);
    EXPECT_EQ(&other.c_direction(), &Sun::instance.direction) << "reads go to the instance";
    Sun::upload(block);
    EXPECT_EQ(rec.count("glBufferSubData"), 0u) << "c_ accessors never mark the block";

    Sun::get().e_color(); // handed out, never written
    Sun::upload(block);
    Sun::upload(block);
    const auto writes = rec.named("glBufferSubData");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].i(1), 0);
    EXPECT_EQ(writes[0].i(2), 32);
}

TEST_F(SunTest, EditsThroughAnySunGoToTheInstanceUnnormalised) {
    Sun other(glm::vec3(1.0f), glm::vec3(1.0f));
    other.e_direction() = {0.0f, 2.0f, 0.0f};
    other.e_color() = {0.5f, 0.25f, 0.125f};
    EXPECT_EQ(other.direction, glm::vec3(1.0f)) << "the object it was called on keeps its own values";

    GLRecorder rec;
    Sun::upload(block);
    ASSERT_EQ(rec.count("glBufferSubData"), 1u);
    EXPECT_EQ(readBufferAs<float>(block.handler, 0, 8),
              (std::vector<float>{0.0f, 2.0f, 0.0f, 0.0f, 0.5f, 0.25f, 0.125f, 0.0f}));
}

} // namespace
