// The judge by picture on a real X server under a window manager, with the
// picture engine as the external program: the verdict of each kind of
// corruption, and never a verdict from another program's window.

// lib
#include "tests/support/picture_engine_layout.h"
#include "tests/support/processes.h"
#include "ui/platform/picture_judge.h"
// Qt
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <memory>
// POSIX
#include <signal.h>
#include <unistd.h>

using namespace tarvis;
using namespace tarvis::ui;
namespace engine = tarvis::testing::engine;

namespace {

// The start settings' corruption: every fourth byte of the range whose value
// lies in 10h..EFh, plus 1.
void Corrupt(const QString& path, std::int32_t first, std::int32_t last) {
    std::vector<std::uint8_t> bytes = engine::FreshFile();
    for (std::int32_t i = first; i <= last; i += 4)
        if (bytes[i] >= 0x10 && bytes[i] <= 0xEF) ++bytes[i];
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
             qint64(bytes.size()));
}

// The pids of this test's running children whose program is `exe`: the
// other tests run the same engine at the same time.
QList<qint64> ProcessesOf(const QString& exe) {
    QList<qint64> out;
    const QString target = QFileInfo(exe).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...", the name counted from its closing bracket.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[0] == "Z" || fields[1].toLongLong() != qint64(::getpid())) continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() == target) out << pid;
    }
    return out;
}

}  // namespace

class PictureJudgeXTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(PictureUnavailableReason().isEmpty(), qPrintable(PictureUnavailableReason()));
        picturer_ = MakeProgramPicturer();
        QVERIFY(picturer_ != nullptr);
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("study.bin"));
        Corrupt(file_, 0, -1);
        program_.path = QStringLiteral(PICTURE_ENGINE_PATH);
        program_.arguments = QStringLiteral("%f");
        settings_.picture.settle = std::chrono::milliseconds(500);

        const BaselineAttempt attempt = TakeBaseline(*picturer_, program_, file_, settings_);
        QVERIFY2(attempt.refusal.isEmpty(), qPrintable(attempt.refusal));
        QVERIFY(attempt.baseline.has_value());
        QCOMPARE(int(attempt.pictures.size()), 2 * kBaselineShots);
        // The corner square and nothing else changes by itself.
        QCOMPARE(attempt.baseline->liveCount, std::size_t(16 * 16));
        baseline_ = *attempt.baseline;
        QVERIFY(ProcessesOf(program_.path).isEmpty());
    }

    void verdicts_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("verdict");
        QTest::newRow("the file as it is") << 0 << -1 << 2;
        QTest::newRow("the tile region") << engine::kTilesFirst << engine::kTilesLast << 1;
        QTest::newRow("sixteen bytes of tiles")
            << engine::kTilesFirst + 0x100 << engine::kTilesFirst + 0x10F << 1;
        QTest::newRow("a region the picture is not drawn from") << 0x1000 << 0x3FFF << 2;
        QTest::newRow("the header") << engine::kHeaderFirst << engine::kHeaderLast << 3;
        QTest::newRow("the checked region: an error box")
            << engine::kCheckedFirst << engine::kCheckedLast << 3;
    }
    void verdicts() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, verdict);
        Corrupt(file_, first, last);
        PictureJudge judge(*picturer_, program_, baseline_, settings_);
        const JudgeAnswer answer = judge.judge(file_.toStdString());
        QVERIFY(!answer.stop.has_value());
        QCOMPARE(int(answer.verdict), verdict);
        // Nothing of the program is left for the next cycle.
        QVERIFY(ProcessesOf(program_.path).isEmpty());
        const PictureJudge::Costs& c = judge.costs();
        qInfo("cycle: program %lld ms, capture %lld us, comparison %lld us",
              (long long)c.program.count() / 1000, (long long)c.capture.count(),
              (long long)c.compare.count());
    }

    // Another program's window is on the screen, this one opens none: the
    // other one is never taken for it.
    void anotherProgramsWindowIsNeverJudged() {
        Corrupt(file_, 0, -1);
        QProcess bystander;
        bystander.start(program_.path, {file_});
        QVERIFY(bystander.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] {
                QProcess list;
                list.start(QStringLiteral("wmctrl"), {QStringLiteral("-lp")});
                list.waitForFinished();
                return list.readAllStandardOutput().contains(
                    QStringLiteral(" %1 ").arg(bystander.processId()).toUtf8());
            },
            30000));
        const QString silent = dir_.filePath(QStringLiteral("silent.sh"));
        QVERIFY(testing_support::WriteProgram(silent, "#!/bin/sh\nexec sleep 300\n"));
        ExternalProgramSettings quiet = program_;
        quiet.path = silent;
        PictureJudgeSettings settings = settings_;
        settings.picture.windowLimit = std::chrono::milliseconds(2000);
        PictureJudge judge(*picturer_, quiet, baseline_, settings);
        QCOMPARE(int(judge.judge(file_.toStdString()).verdict), 3);
        QCOMPARE(bystander.state(), QProcess::Running);
        bystander.kill();
        bystander.waitForFinished();
    }

    // A cancel in the settling time ends the program and records nothing.
    void cancelWhileSettling() {
        Corrupt(file_, 0, -1);
        PictureJudgeSettings settings = settings_;
        settings.picture.settle = std::chrono::milliseconds(60000);
        PictureJudge judge(*picturer_, program_, baseline_, settings);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!ProcessesOf(program_.path).isEmpty()) judge.cancel();
        });
        poll.start(50);
        const JudgeAnswer answer = judge.judge(file_.toStdString());
        QCOMPARE(int(answer.verdict), 0);
        QVERIFY(!answer.stop.has_value());
        QVERIFY(ProcessesOf(program_.path).isEmpty());
    }

    void aProgramThatCannotStartStopsTheHunt() {
        ExternalProgramSettings missing = program_;
        missing.path = dir_.filePath(QStringLiteral("no such program"));
        PictureJudge judge(*picturer_, missing, baseline_, settings_);
        const JudgeAnswer answer = judge.judge(file_.toStdString());
        QCOMPARE(int(answer.verdict), 0);
        QVERIFY(answer.stop.has_value());
        QVERIFY2(QString::fromStdString(*answer.stop)
                     .startsWith(QStringLiteral("Внешняя программа не запустилась")),
                 answer.stop->c_str());
    }

private:
    QTemporaryDir dir_;
    QString file_;
    std::unique_ptr<ProgramPicturer> picturer_;
    ExternalProgramSettings program_;
    PictureJudgeSettings settings_;
    PictureBaseline baseline_;
};

QTEST_MAIN(PictureJudgeXTest)
#include "picture_judge_x_test.moc"
