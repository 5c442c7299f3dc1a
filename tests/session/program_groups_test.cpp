#include "session/program_groups.h"

// lib
#include "tests/support/event_loop_suite.h"
#include "tests/support/processes.h"
// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
// Std
#include <cstring>
// POSIX
#include <signal.h>
#include <unistd.h>
// GoogleTest
#include <gtest/gtest.h>

namespace tarvis {
namespace {

using testing_support::Alive;
using testing_support::WaitFor;
using testing_support::WaitUntilGone;
using testing_support::WriteProgram;

// How long a wait for a process to start or end lasts at most: generous, for
// a loaded machine and a sanitizer build; a wait that succeeds ends at once.
constexpr int kLimit = 30000;

class ProgramGroupsTest : public testing_support::EventLoopSuite {
protected:
    // Made anew for each test, so a pid file left by one test can't be taken for another's.
    QTemporaryDir dir;

    // A script that starts a child of its own and writes the child's pid into
    // a file beside it; a wrapper then waits for the child, another script
    // ends at once and leaves it running.
    QString script(const QString& name, bool waits, const QByteArray& prologue = {}) {
        QString path = dir.filePath(name);
        EXPECT_TRUE(
            WriteProgram(path, "#!/bin/sh\n" + prologue +
                                   "sleep 300 &\n"
                                   "echo $! > \"$0.child.part\" && mv \"$0.child.part\" \"$0.child\"\n" +
                                   (waits ? "wait\n" : "")));
        return path;
    }
    QString wrapper(const QByteArray& prologue = {}) {
        return script(QStringLiteral("wrapper.sh"), true, prologue);
    }
    // The pid of the wrapper's child, once it has written it.
    pid_t childOf(const QString& script) {
        QFile f(script + QStringLiteral(".child"));
        EXPECT_TRUE(WaitFor([&] { return f.exists(); }, kLimit));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return static_cast<pid_t>(f.readAll().trimmed().toInt());
    }
};

TEST_F(ProgramGroupsTest, TheProgramGetsExactlyItsArguments) {
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    ::setenv("TARVIS_ARGS_OUT", QFile::encodeName(out).constData(), 1);
    ProgramGroups groups;
    const QStringList args = {QStringLiteral("-L"), QStringLiteral("/a core.so"), QString(),
                              QStringLiteral("/my roms/\"q\" $x;rm"), QStringLiteral("ёж")};
    EXPECT_EQ(groups.Start(QStringLiteral(ARGS_RECORDER_PATH), args), QString());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(out); }, kLimit));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("5\n-L\n/a core.so\n\n/my roms/\"q\" $x;rm\nёж\n"));
    ::unsetenv("TARVIS_ARGS_OUT");
    // The recorder has ended; its leader is reaped and forgotten.
    EXPECT_TRUE(WaitFor([&] { return groups.RunningLeaders().empty(); }, kLimit));
}

TEST_F(ProgramGroupsTest, EndingTakesTheWrapperAndItsChild) {
    ProgramGroups groups;
    const QString script = wrapper();
    ASSERT_EQ(groups.Start(script, {QStringLiteral("/f")}), QString());
    const pid_t child = childOf(script);
    ASSERT_EQ(groups.RunningLeaders().size(), 1u);
    const pid_t leader = groups.RunningLeaders().front();
    EXPECT_TRUE(Alive(leader));
    EXPECT_TRUE(Alive(child));

    groups.EndAll();
    EXPECT_TRUE(WaitUntilGone({leader, child}, kLimit));
    EXPECT_TRUE(WaitFor([&] { return groups.RunningLeaders().empty(); }, kLimit));
}

TEST_F(ProgramGroupsTest, AGroupRunsWhileAnythingOfItRuns) {
    // The leader ends at once and leaves its child running.
    ProgramGroups groups;
    const QString leaves = script(QStringLiteral("leaves.sh"), false);
    pid_t leader = 0;
    ASSERT_EQ(groups.Start(leaves, {}, &leader), QString());
    ASSERT_GT(leader, 0);
    const pid_t child = childOf(leaves);
    EXPECT_TRUE(WaitUntilGone({leader}, kLimit));
    EXPECT_TRUE(groups.Running(leader));
    EXPECT_FALSE(groups.Running(leader + 100000));
    ::kill(child, SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return !groups.Running(leader); }, kLimit));
}

TEST_F(ProgramGroupsTest, UnendedGroupsRunOn) {
    ProgramGroups groups;
    const QString script = wrapper();
    ASSERT_EQ(groups.Start(script, {}), QString());
    const pid_t child = childOf(script);
    const pid_t leader = groups.RunningLeaders().front();
    // Nothing to wait for: a while of the poll running, in which nothing may end them.
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(Alive(leader));
    EXPECT_TRUE(Alive(child));
    ::kill(-leader, SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return groups.RunningLeaders().empty(); }, kLimit));
}

TEST_F(ProgramGroupsTest, AGroupDeafToTermIsKilledAfterTheGraceTime) {
    ProgramGroups groups;
    // Ignored signals stay ignored in the child, so neither hears SIGTERM.
    const QString script = wrapper("trap '' TERM\n");
    ASSERT_EQ(groups.Start(script, {}), QString());
    const pid_t child = childOf(script);
    const pid_t leader = groups.RunningLeaders().front();
    QElapsedTimer t;
    t.start();
    groups.EndAll();
    // EndAll returns at once: a call that waited out the grace time would
    // come back with both killed.
    EXPECT_TRUE(Alive(leader));
    EXPECT_TRUE(Alive(child));
    EXPECT_TRUE(WaitUntilGone({leader, child}, kLimit));
    // Seen dead no sooner than the grace time after the request: not killed before it.
    EXPECT_GE(t.elapsed(), ProgramGroups::kGrace.count());
}

// A call after the ending runs at once when nothing ends, and otherwise only
// once the whole group is gone, unless its context went meanwhile; it may
// start the next program itself.
TEST_F(ProgramGroupsTest, ACallAfterEndingWaitsForTheWholeGroup) {
    for (const bool contextGoes : {false, true}) {
        SCOPED_TRACE(contextGoes ? "context gone" : "context kept");
        ProgramGroups groups;
        auto context = std::make_unique<QObject>();
        int runs = 0;
        groups.AfterEnding(context.get(), [&] { ++runs; });
        EXPECT_EQ(runs, 1);

        const QString script = wrapper("trap '' TERM\n");
        QFile::remove(script + QStringLiteral(".child"));
        ASSERT_EQ(groups.Start(script, {}), QString());
        // The trap is set once the child is there: the group is deaf to SIGTERM.
        const pid_t child = childOf(script);
        const pid_t leader = groups.RunningLeaders().front();
        groups.EndAll();
        bool oldOneAlive = true;
        pid_t next = 0;
        groups.AfterEnding(context.get(), [&] {
            ++runs;
            oldOneAlive = Alive(leader) || Alive(child);
            EXPECT_EQ(groups.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")}, &next), QString());
        });
        if (contextGoes) context.reset();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(groups.WaitsAfterEnding());
        ASSERT_TRUE(WaitFor([&] { return !groups.WaitsAfterEnding(); }, kLimit));
        EXPECT_FALSE(Alive(leader) || Alive(child));
        if (contextGoes) {
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(groups.RunningLeaders().empty());
            continue;
        }
        EXPECT_EQ(runs, 2);
        EXPECT_FALSE(oldOneAlive);
        EXPECT_TRUE(groups.Running(next));
        ::kill(-next, SIGKILL);
        EXPECT_TRUE(WaitFor([&] { return groups.RunningLeaders().empty(); }, kLimit));
    }
}

TEST_F(ProgramGroupsTest, AChildWhoseWrapperExitedIsStillEnded) {
    ProgramGroups groups;
    const QString detach = script(QStringLiteral("detach.sh"), false);
    pid_t leader = 0;
    ASSERT_EQ(groups.Start(detach, {}, &leader), QString());
    const pid_t child = childOf(detach);
    ASSERT_TRUE(WaitUntilGone({leader}, kLimit));
    // The wrapper is gone, its child still counts.
    ASSERT_EQ(groups.RunningLeaders().size(), 1u);
    EXPECT_TRUE(Alive(child));
    groups.EndAll();
    EXPECT_TRUE(WaitUntilGone({child}, kLimit));
    EXPECT_TRUE(WaitFor([&] { return groups.RunningLeaders().empty(); }, kLimit));
}

TEST_F(ProgramGroupsTest, AFailedStartGivesTheSystemsReason) {
    const QString plain = dir.filePath(QStringLiteral("plain.nes"));
    // The temporary creates an empty file and closes it at the end of the statement.
    QFile(plain).open(QIODevice::WriteOnly);
    struct Case {
        QString program;
        int err;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing")), ENOENT},
        {plain, EACCES},  // no execute bit: refused even to root
        {dir.path(), EACCES},
    };
    ProgramGroups groups;
    for (const Case& c : cases) {
        EXPECT_EQ(groups.Start(c.program, {}), QString::fromLocal8Bit(std::strerror(c.err)))
            << c.program.toStdString();
    }
    // A failed start must leave no group behind.
    EXPECT_TRUE(groups.RunningLeaders().empty());
}

}  // namespace
}  // namespace tarvis
