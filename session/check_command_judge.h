#pragma once
// A hunt's judge that needs no display: a command run on the corrupted file,
// whose exit status is the verdict, as bisection commands have it.

// lib
#include "session/hunt_judge.h"
// Qt
#include <QString>
// Std
#include <chrono>
#include <cstdint>
#include <optional>

class QEventLoop;

namespace tarvis {

class CheckCommandJudge : public HuntJudge {
public:
    static constexpr std::chrono::seconds kDefaultTimeLimit{60};

    // command is split as the external program's arguments (%f the study
    // file, which comes last without it); its first word is the program,
    // looked up on PATH when it holds no slash. It runs in a process group
    // of its own, with its output kept for the report, at most limit long.
    CheckCommandJudge(QString command, std::chrono::milliseconds limit);

    // 0 "not shown", 1 "distorted", 2 "paralysed", 125 "cannot tell" (the
    // verdict codes 2, 1, 3 and 4); any other status stops the hunt. The
    // command's whole group is ended when it is done, and at once when it
    // takes longer than the limit. The windows stay live meanwhile.
    JudgeAnswer judge(const std::string& path) override;
    void cancel() override;

    // The verdict an exit status stands for; nothing for one that stops the hunt.
    static std::optional<std::uint8_t> VerdictOfStatus(int status);

private:
    QString command_;
    std::chrono::milliseconds limit_;
    QEventLoop* waiting_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace tarvis
