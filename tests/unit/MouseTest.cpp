// Mouse look: the cursor callback turning the current camera by the
// cursor's offsets, as GLFW's event poll calls it.

#include "Camera.h"
#include "Input.h"

#include "ProcessState.h"

#include <gtest/gtest.h>

namespace {

// Drives the callback as GLFW's event poll would, turning a camera of the
// test's own rather than the process-wide default one.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMouseLook();
        turned.use();
        turned.getView();
    }
    void TearDown() override { resetMouseLook(); }

    Camera turned = cameraLikeTheDefault();
};

TEST_F(MouseTest, FirstEventOnlyRecordsThePositionButStillMarksTheCamera) {
    const glm::quat before = turned.c_rotation();
    mouse_callback(nullptr, 10.0, 20.0);
    EXPECT_FALSE(firstMouse);
    EXPECT_EQ(lastX, 10.0f);
    EXPECT_EQ(lastY, 20.0f);
    EXPECT_EQ(turned.c_rotation(), before);
    EXPECT_TRUE(turned.isChanged()) << "rotate ran with the zero offset";
}

TEST_F(MouseTest, EventsTurnByTheirOffsetsWithYReversed) {
    mouse_callback(nullptr, 10.0, 20.0);
    mouse_callback(nullptr, 15.0, 12.0);
    EXPECT_EQ(lastX, 15.0f);
    EXPECT_EQ(lastY, 12.0f);

    Camera byHand = cameraLikeTheDefault();
    glm::vec2 none{0.0f, 0.0f};
    glm::vec2 moved{5.0f, 8.0f};
    byHand.rotate(none);
    byHand.rotate(moved);
    EXPECT_EQ(turned.c_rotation(), byHand.c_rotation());

    // Re-entering the window elsewhere turns by the whole jump at once.
    mouse_callback(nullptr, 215.0, 12.0);
    glm::vec2 jump{200.0f, 0.0f};
    byHand.rotate(jump);
    EXPECT_EQ(turned.c_rotation(), byHand.c_rotation());
}

} // namespace
