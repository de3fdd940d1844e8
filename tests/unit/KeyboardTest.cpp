// The key callback: the G-buffer views on 1 to 5 and Tab, R, B and Space for
// the range spheres, the bulbs and the lights' pause, the fly keys held and
// released, and flying the current camera.

#include "Camera.h"
#include "Input.h"
#include "Lights.h"

#include "ProcessState.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the callback as GLFW's event poll would; the keyboard state and the
// range-sphere switch are process-wide, so each test starts from the defaults.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { resetKeyboard(); }
    void TearDown() override { resetKeyboard(); }
    static void press(int key) { key_callback(nullptr, key, 0, GLFW_PRESS, 0); }
    static void release(int key) { key_callback(nullptr, key, 0, GLFW_RELEASE, 0); }
    static void repeat(int key) { key_callback(nullptr, key, 0, GLFW_REPEAT, 0); }
};

TEST_F(KeyboardTest, NumberKeysChooseTheViewAndTabStepsRound) {
    EXPECT_EQ(frameOptions.view, GBufferView::Lit);
    const struct {
        int key;
        GBufferView view;
    } steps[] = {{GLFW_KEY_3, GBufferView::Normal},       {GLFW_KEY_2, GBufferView::Position},
                 {GLFW_KEY_5, GBufferView::AmbientSpecular}, {GLFW_KEY_TAB, GBufferView::Lit},
                 {GLFW_KEY_TAB, GBufferView::Position},    {GLFW_KEY_4, GBufferView::Diffuse},
                 {GLFW_KEY_6, GBufferView::Diffuse},       {GLFW_KEY_0, GBufferView::Diffuse},
                 {GLFW_KEY_1, GBufferView::Lit}};
    for (const auto& step : steps) {
        press(step.key);
        release(step.key);
        EXPECT_EQ(frameOptions.view, step.view) << "after key " << step.key;
    }
}

TEST_F(KeyboardTest, AHeldKeyActsOnceWhateverItsRepeats) {
    press(GLFW_KEY_TAB);
    repeat(GLFW_KEY_TAB);
    repeat(GLFW_KEY_TAB);
    EXPECT_EQ(frameOptions.view, GBufferView::Position);
    press(GLFW_KEY_R);
    repeat(GLFW_KEY_R);
    EXPECT_FALSE(frameOptions.rangeSpheres);
}

// Each switch key flips its own switch on every press, held or not, and
// leaves the others as they are.
TEST_F(KeyboardTest, RBAndSpaceEachFlipTheirOwnSwitch) {
    struct Switch {
        const char* name;
        int key;
        bool* value;
    };
    const Switch switches[] = {{"range spheres", GLFW_KEY_R, &frameOptions.rangeSpheres},
                               {"bulbs", GLFW_KEY_B, &frameOptions.bulbs},
                               {"lights paused", GLFW_KEY_SPACE, &frameOptions.lightsPaused}};
    for (const Switch& flipped : switches) {
        resetKeyboard();
        bool before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = *switches[i].value;
        press(flipped.key);
        repeat(flipped.key);
        release(flipped.key);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(*switches[i].value, switches[i].value == flipped.value ? !before[i] : before[i])
                << flipped.name << " pressed, " << switches[i].name << " seen";
        press(flipped.key);
        EXPECT_EQ(*flipped.value, before[&flipped - switches]) << flipped.name << " pressed again";
    }
    EXPECT_EQ(frameOptions.view, GBufferView::Lit);
    EXPECT_EQ(flyDirection(keyboard), glm::vec3(0.0f));
}

// Camera frame: x right, y up, -z ahead.
TEST_F(KeyboardTest, FlyKeysAreHeldUntilReleased) {
    const struct {
        int key;
        glm::vec3 direction;
    } keys[] = {{GLFW_KEY_W, {0, 0, -1}}, {GLFW_KEY_S, {0, 0, 1}}, {GLFW_KEY_A, {-1, 0, 0}},
                {GLFW_KEY_D, {1, 0, 0}},  {GLFW_KEY_E, {0, 1, 0}}, {GLFW_KEY_Q, {0, -1, 0}}};
    for (const auto& k : keys) {
        press(k.key);
        repeat(k.key);
        EXPECT_EQ(flyDirection(keyboard), k.direction) << "key " << k.key;
        release(k.key);
        EXPECT_EQ(flyDirection(keyboard), glm::vec3(0.0f)) << "key " << k.key;
    }
}

TEST_F(KeyboardTest, OpposedKeysCancelAndDiagonalsAreUnitLength) {
    press(GLFW_KEY_W);
    press(GLFW_KEY_S);
    EXPECT_EQ(flyDirection(keyboard), glm::vec3(0.0f));
    release(GLFW_KEY_S);
    press(GLFW_KEY_D);
    press(GLFW_KEY_E);
    const glm::vec3 diagonal = flyDirection(keyboard);
    EXPECT_NEAR(glm::length(diagonal), 1.0f, 1e-6f);
    EXPECT_GT(diagonal.x, 0.0f);
    EXPECT_GT(diagonal.y, 0.0f);
    EXPECT_LT(diagonal.z, 0.0f);
}

class FlyTest : public KeyboardTest {
protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        flown.use();
        flown.getView(); // clears the flags of construction
    }
    Camera flown = cameraLikeTheDefault();
};

TEST_F(FlyTest, WithoutAFlyKeyTheCameraIsLeftAlone) {
    press(GLFW_KEY_LEFT_SHIFT);
    press(GLFW_KEY_2);
    flyCurrentCamera(0.5f, 2.0f);
    EXPECT_EQ(flown.c_position(), glm::vec3(0.0f));
    EXPECT_FALSE(flown.isChanged()) << "not even marked: the view is not rebuilt";
}

TEST_F(FlyTest, MovesAlongTheCamerasOwnAxesByTimeTimesSpeed) {
    // The default camera looks along world +z, with world +x on its left.
    press(GLFW_KEY_W);
    flyCurrentCamera(0.5f, 2.0f);
    EXPECT_NEAR(glm::distance(flown.c_position(), glm::vec3(0, 0, 1)), 0.0f, 1e-6f);
    EXPECT_TRUE(flown.isChanged());
    release(GLFW_KEY_W);
    press(GLFW_KEY_D);
    flyCurrentCamera(0.25f, 2.0f);
    EXPECT_NEAR(glm::distance(flown.c_position(), glm::vec3(-0.5f, 0, 1)), 0.0f, 1e-6f);

    // Turned a quarter to the right, forward is world -x.
    Camera turned = cameraLikeTheDefault();
    turned.use();
    glm::vec2 quarterRight(glm::radians(90.0f) / turned.getSensitivity(), 0.0f);
    turned.rotate(quarterRight);
    release(GLFW_KEY_D);
    press(GLFW_KEY_W);
    flyCurrentCamera(1.0f, 1.0f);
    EXPECT_NEAR(glm::distance(turned.c_position(), glm::vec3(-1, 0, 0)), 0.0f, 1e-5f);
}

TEST_F(FlyTest, EitherShiftFliesFourTimesAsFar) {
    for (int shift : {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT}) {
        flown.e_position() = glm::vec3(0.0f);
        press(GLFW_KEY_E);
        press(shift);
        flyCurrentCamera(0.5f, 1.0f);
        EXPECT_NEAR(flown.c_position().y, 2.0f, 1e-6f) << "shift " << shift;
        release(shift);
        flyCurrentCamera(0.5f, 1.0f);
        EXPECT_NEAR(flown.c_position().y, 2.5f, 1e-6f) << "shift " << shift << " released";
    }
}

} // namespace
