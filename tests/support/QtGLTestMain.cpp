// Test main for suites that need OpenGL: the application runs on the display
// platform the environment gives (xcb under xvfb-run). Without a display the
// offscreen platform is taken, and the tests that need OpenGL skip.
#include <QApplication>

#include <gtest/gtest.h>

#include "KeepOpenGLDriverLoaded.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KeepOpenGLDriverLoaded);
    return RUN_ALL_TESTS();
}
