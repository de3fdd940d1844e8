// The window's callbacks while the panel is shown: F1 and F12, and the
// pointer and keys that ImGui says are the panel's, which neither turn the
// camera nor fly.

#include "Camera.h"
#include "Input.h"
#include "Lights.h"

#include "ProcessState.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

namespace {

// An ImGui context of the test's own, without a window or a frame: the test
// sets what ImGui's frame would have decided about the pointer and the keys.
class PanelInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetKeyboard();
        resetMouseLook();
        ImGui::CreateContext();
        turned.use();
        turned.getView();
    }
    void TearDown() override {
        ImGui::DestroyContext();
        resetKeyboard();
        resetMouseLook();
    }
    static void press(int key) { key_callback(nullptr, key, 0, GLFW_PRESS, 0); }
    static void release(int key) { key_callback(nullptr, key, 0, GLFW_RELEASE, 0); }
    static void panelTakes(bool mouse, bool keys) {
        ImGui::GetIO().WantCaptureMouse = mouse;
        ImGui::GetIO().WantCaptureKeyboard = keys;
    }
    // A pointer move of (30, 0) after a first event.
    glm::quat rotationAfterAMove() {
        mouse_callback(nullptr, 100.0, 100.0);
        mouse_callback(nullptr, 130.0, 100.0);
        return turned.c_rotation();
    }

    Camera turned = cameraLikeTheDefault();
};

TEST_F(PanelInputTest, F1ShowsAndHidesThePanelAndF12AsksForAPicture) {
    EXPECT_FALSE(keyboard.panelShown) << "hidden at the start";
    press(GLFW_KEY_F1);
    release(GLFW_KEY_F1);
    EXPECT_TRUE(keyboard.panelShown);
    key_callback(nullptr, GLFW_KEY_F1, 0, GLFW_REPEAT, 0);
    EXPECT_TRUE(keyboard.panelShown) << "a held F1 acts once";
    press(GLFW_KEY_F1);
    EXPECT_FALSE(keyboard.panelShown);
    EXPECT_FALSE(keyboard.pictureAsked);
    press(GLFW_KEY_F12);
    EXPECT_TRUE(keyboard.pictureAsked);
}

TEST_F(PanelInputTest, ThePointerOverTheShownPanelTurnsNothingAndLeavingItDoesNotJump) {
    const glm::quat start = turned.c_rotation();
    keyboard.panelShown = true;
    panelTakes(true, false);
    EXPECT_EQ(rotationAfterAMove(), start);
    EXPECT_EQ(lastX, 130.0f) << "the pointer is followed over the panel";

    panelTakes(false, false);
    mouse_callback(nullptr, 131.0, 100.0);
    const glm::quat oneStep = turned.c_rotation();
    EXPECT_NE(oneStep, start);
    // Turning by one pixel from where the pointer left the panel, not by
    // the 31 it moved since it entered it.
    Camera reference = cameraLikeTheDefault();
    glm::vec2 onePixel(1.0f, 0.0f);
    reference.rotate(onePixel);
    EXPECT_EQ(oneStep, reference.c_rotation());
}

TEST_F(PanelInputTest, AHiddenPanelTakesNoPointerWhateverImGuiLastSaid) {
    const glm::quat start = turned.c_rotation();
    panelTakes(true, true);
    EXPECT_NE(rotationAfterAMove(), start);
    press(GLFW_KEY_W);
    EXPECT_TRUE(keyboard.forward);
}

TEST_F(PanelInputTest, KeysTypedIntoThePanelNeitherFlyNorSwitchButReleasesStillLetGo) {
    press(GLFW_KEY_W); // held before the panel took the keys
    keyboard.panelShown = true;
    panelTakes(false, true);
    for (int key : {GLFW_KEY_A, GLFW_KEY_E, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_3, GLFW_KEY_R, GLFW_KEY_TAB})
        press(key);
    EXPECT_FALSE(keyboard.left);
    EXPECT_FALSE(keyboard.up);
    EXPECT_FALSE(keyboard.leftShift);
    EXPECT_EQ(frameOptions.view, GBufferView::Lit);
    EXPECT_TRUE(frameOptions.rangeSpheres);
    release(GLFW_KEY_W);
    EXPECT_FALSE(keyboard.forward);
    press(GLFW_KEY_F1);
    EXPECT_FALSE(keyboard.panelShown) << "F1 hides the panel even while it takes the keys";
    press(GLFW_KEY_W);
    EXPECT_TRUE(keyboard.forward) << "the hidden panel takes no keys";
}

} // namespace
