#pragma once
// A fixture for GL tests that draw whole frames of the renderer into the
// test window: each test starts and ends with the process-wide state as the
// program starts with it (resetProcessState) and the viewport over the
// whole window.

#include "GLTest.h"
#include "ProcessState.h"

class FrameTest : public GLTest {
protected:
    static constexpr int windowWidth = 800;
    static constexpr int windowHeight = 600;

    void SetUp() override {
        GLTest::SetUp();
        resetProcessState();
        glViewport(0, 0, windowWidth, windowHeight);
    }
    void TearDown() override {
        resetProcessState();
        glViewport(0, 0, windowWidth, windowHeight);
        GLTest::TearDown();
    }
};
