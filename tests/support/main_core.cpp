#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the non-GUI layers run inside a QCoreApplication so that queued
// calls, timers and QSettings behave as in the program.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
