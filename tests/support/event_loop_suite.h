#pragma once
// A GoogleTest suite whose tests need Qt's event loop (processes, timers):
// one QCoreApplication for the whole suite, made before its first test and
// gone after its last.

// Qt
#include <QCoreApplication>
// Std
#include <memory>
// GoogleTest
#include <gtest/gtest.h>

namespace tarvis::testing_support {

class EventLoopSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tarvis_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app_.reset(); }

private:
    static inline std::unique_ptr<QCoreApplication> app_;
};

}  // namespace tarvis::testing_support
