#pragma once
// Who gives a cycle's verdict during an automatic hunt: the picture of the
// external program's window or a check command's exit status.

// Std
#include <cstdint>
#include <optional>
#include <string>

namespace tarvis {

// One cycle's verdict as a judge gives it, or why the hunt must stop.
struct JudgeAnswer {
    std::uint8_t verdict = 0;         // 1..7 as the colour buttons; 0 records nothing
    std::optional<std::string> stop;  // set: the hunt stops after this cycle and says this
};

// Judges a cycle while the corrupted file is on disk. judge() may run a local
// event loop while it waits for a program, so that the windows stay live;
// cancel() makes a running judge() return soon with verdict 0.
class HuntJudge {
public:
    virtual ~HuntJudge() = default;
    virtual JudgeAnswer judge(const std::string& path) = 0;
    virtual void cancel() = 0;
};

}  // namespace tarvis
