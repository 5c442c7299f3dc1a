#pragma once
// A session with a study file of given bytes open, in a folder of its own,
// and a list of what the signals a test listens to said, in order.

// lib
#include "session/session.h"
#include "tests/core/temp_dir.h"
// Std
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvis::testing_support {

class OpenedSession : public ::testing::Test {
protected:
    void Open(const std::vector<std::uint8_t>& bytes) {
        WriteFile(path, bytes);
        ASSERT_TRUE(session.openStudyFile(path).ok());
    }
    // A listener that notes `what` when called.
    auto Note(const std::string& what) {
        return [this, what] { events.push_back(what); };
    }

    TempDir dir;
    std::string path = dir.File("image.bin");
    Session session;
    std::vector<std::string> events;
};

}  // namespace tarvis::testing_support
