// Entry point of the GL test binary: one hidden window whose 4.6 core debug
// context stays current for every test, with the driver's messages watched
// (GLDebugLog.h) and the performance ones listed at the end of the run.

#include "GLDebugLog.h"
#include "GLTest.h"
#include "HiddenContext.h"

#include <iostream>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setTestWindow(openHiddenContext("deferred tests", 1, true));
    installTestDebugLog();
    const int status = RUN_ALL_TESTS();
    printPerformanceMessages(std::cout);
    return status;
}
