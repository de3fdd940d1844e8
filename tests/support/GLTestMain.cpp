// Entry point of the GL test binary: one hidden window whose 4.6 core
// context stays current for every test.

#include "GLTest.h"
#include "HiddenContext.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setTestWindow(openHiddenContext("deferred tests", 1));
    return RUN_ALL_TESTS();
}
