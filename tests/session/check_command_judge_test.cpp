#include "session/check_command_judge.h"

// lib
#include "tests/support/event_loop_suite.h"
#include "tests/support/processes.h"
// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
// Std
#include <string>
// POSIX
#include <unistd.h>
// GoogleTest
#include <gtest/gtest.h>

namespace tarvis {
namespace {

using namespace std::chrono_literals;

using testing_support::Alive;
using testing_support::WaitUntilGone;
using testing_support::WriteProgram;

class CheckCommandJudgeTest : public testing_support::EventLoopSuite {
protected:
    QTemporaryDir dir;

    // A shell script with body, its path quoted for the command line.
    QString script(const QByteArray& body) {
        const QString path = dir.filePath(QStringLiteral("check %1.sh").arg(++scripts_));
        EXPECT_TRUE(WriteProgram(path, "#!/bin/sh\n" + body + "\n"));
        return QLatin1Char('\'') + path + QLatin1Char('\'');
    }
    std::string studyPath() const { return dir.filePath(QStringLiteral("game \"1\".bin")).toStdString(); }
    QString pidFile() const { return dir.filePath(QStringLiteral("pid")); }
    pid_t readPid() const {
        QFile f(pidFile());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return static_cast<pid_t>(f.readAll().trimmed().toInt());
    }

private:
    int scripts_ = 0;
};

TEST_F(CheckCommandJudgeTest, ExitStatusIsTheVerdictOrStopsTheHunt) {
    struct Case {
        int status;
        std::uint8_t verdict;  // 0: the hunt stops
    };
    const Case cases[] = {{0, 2}, {1, 1}, {2, 3}, {125, 4}, {3, 0}, {124, 0}, {126, 0}, {127, 0}, {255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("exit " + std::to_string(c.status));
        CheckCommandJudge judge(script("exit " + QByteArray::number(c.status)) + QStringLiteral(" %f"), 20s);
        const JudgeAnswer answer = judge.judge(studyPath());
        EXPECT_EQ(answer.verdict, c.verdict);
        EXPECT_EQ(answer.stop.has_value(), c.verdict == 0);
        if (answer.stop) {
            EXPECT_NE(answer.stop->find("кодом " + std::to_string(c.status)), std::string::npos);
        }
    }
}

TEST_F(CheckCommandJudgeTest, TheStudyFileTakesThePlaceOfPercentF) {
    // The script says 1 only for exactly the expected arguments.
    const QString check = script("[ \"$#\" = 3 ] && [ \"$1\" = -x ] && [ \"$2\" = \"" +
                                 QByteArray::fromStdString(studyPath()).replace("\"", "\\\"") +
                                 "\" ] && [ \"$3\" = 'a b' ] && exit 1\nexit 9");
    CheckCommandJudge judge(check + QStringLiteral(" -x %f 'a b'"), 20s);
    const JudgeAnswer answer = judge.judge(studyPath());
    EXPECT_EQ(answer.verdict, 1) << answer.stop.value_or("");
}

TEST_F(CheckCommandJudgeTest, WithoutPercentFTheFileComesLast) {
    const QString check =
        script("[ \"$1\" = \"" + QByteArray::fromStdString(studyPath()).replace("\"", "\\\"") +
               "\" ] && exit 125\nexit 9");
    CheckCommandJudge judge(check, 20s);
    EXPECT_EQ(judge.judge(studyPath()).verdict, 4);
}

TEST_F(CheckCommandJudgeTest, CrashStopsTheHuntWithTheSignal) {
    CheckCommandJudge judge(script("echo 'about to fall' >&2\nkill -SEGV $$"), 20s);
    const JudgeAnswer answer = judge.judge(studyPath());
    EXPECT_EQ(answer.verdict, 0);
    ASSERT_TRUE(answer.stop);
    EXPECT_NE(answer.stop->find("сигналу 11"), std::string::npos) << *answer.stop;
    EXPECT_NE(answer.stop->find("about to fall"), std::string::npos) << *answer.stop;
}

TEST_F(CheckCommandJudgeTest, TimeLimitEndsTheWholeGroup) {
    // A child of its own that would outlive the script.
    CheckCommandJudge judge(script("sleep 1000 &\necho $! > '" + pidFile().toUtf8() + "'\nwait"), 300ms);
    const JudgeAnswer answer = judge.judge(studyPath());
    EXPECT_EQ(answer.verdict, 0);
    ASSERT_TRUE(answer.stop);
    EXPECT_NE(answer.stop->find("не завершилась за"), std::string::npos) << *answer.stop;
    const pid_t child = readPid();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitUntilGone({child}, 20000));
}

TEST_F(CheckCommandJudgeTest, WhatTheCommandLeftRunningGoesWithIt) {
    CheckCommandJudge judge(script("sleep 1000 &\necho $! > '" + pidFile().toUtf8() + "'\nexit 0"), 20s);
    EXPECT_EQ(judge.judge(studyPath()).verdict, 2);
    const pid_t child = readPid();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitUntilGone({child}, 20000));
}

TEST_F(CheckCommandJudgeTest, CancelReturnsWithoutAVerdictAndEndsTheCommand) {
    CheckCommandJudge judge(script("echo $$ > '" + pidFile().toUtf8() + "'\nexec sleep 1000"), 600s);
    // Cancelled once the command is known to run, from the judge's own wait.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (readPid() > 0) judge.cancel();
    });
    poll.start(5);
    QElapsedTimer t;
    t.start();
    const JudgeAnswer answer = judge.judge(studyPath());
    EXPECT_EQ(answer.verdict, 0);
    EXPECT_FALSE(answer.stop);
    EXPECT_LT(t.elapsed(), 60000);
    const pid_t leader = readPid();
    ASSERT_GT(leader, 0);
    EXPECT_FALSE(Alive(leader));
}

TEST_F(CheckCommandJudgeTest, ACommandThatCannotStartStopsTheHunt) {
    const QString notExecutable = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        QString command;
        const char* says;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing")) + QStringLiteral(" %f"), "не запустилась"},
        {QStringLiteral("no-such-check-command-on-path %f"), "не запустилась"},
        {notExecutable + QStringLiteral(" %f"), "не запустилась"},
        {QStringLiteral("'unclosed %f"), "не разобрана"},
        {QStringLiteral("   "), "не задана"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        CheckCommandJudge judge(c.command, 20s);
        const JudgeAnswer answer = judge.judge(studyPath());
        EXPECT_EQ(answer.verdict, 0);
        ASSERT_TRUE(answer.stop);
        EXPECT_NE(answer.stop->find(c.says), std::string::npos) << *answer.stop;
    }
}

}  // namespace
}  // namespace tarvis
