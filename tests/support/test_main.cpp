#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets one offscreen application object, so that widget
// tests and tests of plain logic share a main and never need a display.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests that inspect the source tree (the scan for secrets) find it here.
    if (!qEnvironmentVariableIsSet("VESK_TEST_SOURCE_DIR"))
        qputenv("VESK_TEST_SOURCE_DIR", VESK_SOURCE_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
