#include "session/external_program.h"

// lib
#include "session/recent_files.h"
#include "session/settings_file.h"
#include "tests/support/processes.h"

// Qt
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
// GoogleTest
#include <gtest/gtest.h>

namespace tarvis {

// Readable failures: the list as it would be typed, one argument in brackets each.
void PrintTo(const QStringList& list, std::ostream* os) {
    // The brackets keep an empty argument visible, as in [Two words][], and show where an argument
    // with blanks ends.
    for (const QString& a : list) *os << '[' << a.toStdString() << ']';
}

namespace {

struct SplitCase {
    const char* text;
    const char* studyPath;
    QStringList expected;
};

// The text as typed, blanks other than spaces made visible.
void PrintTo(const SplitCase& c, std::ostream* os) {
    std::string text = *c.text ? c.text : "(empty)";
    // Keeps the shown text on one line.
    for (char& ch : text)
        if (ch == '\t' || ch == '\n') ch = '_';
    *os << text;
}

class ArgumentsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ArgumentsTest, SplitLikeADesktopEntry) {
    const SplitCase& c = GetParam();
    const ProgramArguments got =
        ExpandProgramArguments(QString::fromUtf8(c.text), QString::fromUtf8(c.studyPath));
    EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    EXPECT_EQ(got.arguments, c.expected);
}

// Backslash rules differ by place: inside double quotes it is dropped before a quote, backslash,
// dollar or backtick but kept before 'n'; inside single quotes it is plain text. Outside quotes it
// makes the next character literal, so an escaped %f is no placeholder and the path is appended.
// Quoted and bare pieces without a blank between them form one argument: a"b c"d gives "ab cd",
// and the empty pairs around %f add nothing to it. A percent sign before another character, as in
// %d, stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsTest,
    ::testing::Values(
        // The default starts the program with the path alone, spaces and all.
        SplitCase{"%f", "/home/u/my roms/game.nes", {"/home/u/my roms/game.nes"}},
        SplitCase{"", "/g.nes", {"/g.nes"}},
        // Without %f the path comes last.
        SplitCase{"-L /usr/lib/core.so", "/a b.nes", {"-L", "/usr/lib/core.so", "/a b.nes"}},
        SplitCase{"-iwad %f -warp 1 1", "/w/doom.wad", {"-iwad", "/w/doom.wad", "-warp", "1", "1"}},
        SplitCase{"%f --verify %f", "/x y.gb", {"/x y.gb", "--verify", "/x y.gb"}},
        SplitCase{"--rom=%f", "/r.nes", {"--rom=/r.nes"}},
        // Quotes group blanks; an empty pair is an empty argument.
        SplitCase{"--title \"Two words\" '' %f", "/f", {"--title", "Two words", "", "/f"}},
        SplitCase{"'single \"kept\" $HOME \\n' %f", "/f", {"single \"kept\" $HOME \\n", "/f"}},
        SplitCase{"\"a \\\"q\\\" \\\\ \\$ \\` \\n\" %f", "/f", {"a \"q\" \\ $ ` \\n", "/f"}},
        SplitCase{"one\\ word back\\\\slash %f", "/f", {"one word", "back\\slash", "/f"}},
        // The path is never split or read again, whatever it holds.
        SplitCase{"\"%f\"", "/p \"q\" %f 'r'", {"/p \"q\" %f 'r'"}},
        // %% is a percent sign; it does not count as %f.
        SplitCase{"--speed=100%% %%f", "/f", {"--speed=100%", "%f", "/f"}},
        SplitCase{"\\%f", "/f", {"%f", "/f"}}, SplitCase{"%d 50% %f", "/f", {"%d", "50%", "/f"}},
        SplitCase{"  -a\t\t-b  \n %f  ", "/f", {"-a", "-b", "/f"}},
        SplitCase{"-x \"\"%f\"\"", "/f", {"-x", "/f"}}, SplitCase{"a\"b c\"d", "/f", {"ab cd", "/f"}}));

// In the third text the second quote is escaped, so it doesn't close the first. The list must be
// empty along with the error, so that no half-read arguments are left for a caller to use.
TEST(ArgumentsTest, AnOpenQuoteIsRefused) {
    for (const char* text : {"\"%f", "--a 'b", "\"a\\\""}) {
        const ProgramArguments got = ExpandProgramArguments(QString::fromUtf8(text), QStringLiteral("/f"));
        EXPECT_FALSE(got.error.isEmpty()) << text;
        EXPECT_TRUE(got.arguments.isEmpty()) << text;
    }
}

TEST(ProgramLabelTest, ShowsTheProgramAndItsArguments) {
    ExternalProgramSettings s;
    EXPECT_EQ(ProgramLabelText(s), QStringLiteral("--- не определена ---"));
    s.path = QStringLiteral("/usr/games/fceux");
    // The arguments hold their default, "%f", at this point, and the label leaves them out. Others
    // are shown as typed, with %f not replaced.
    EXPECT_EQ(ProgramLabelText(s), s.path);
    s.arguments = QStringLiteral("--fullscreen 0 %f");
    EXPECT_EQ(ProgramLabelText(s), QStringLiteral("/usr/games/fceux --fullscreen 0 %f"));
}

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("tarvis.conf")); }
    // An executable file in the folder.
    QString program(const QString& name) const {
        QString path = dir.filePath(name);
        EXPECT_TRUE(testing_support::WriteProgram(path, "#!/bin/sh\n"));
        return path;
    }
    void writeText(const QByteArray& text) const {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
    const ExternalProgramSettings s = LoadExternalProgramSettings(file());
    // Comparing with a default-constructed value would follow any change of the defaults, so the
    // checks below pin each value as well.
    EXPECT_EQ(s, ExternalProgramSettings{});
    EXPECT_TRUE(s.path.isEmpty());
    EXPECT_TRUE(s.autoLaunch);
    EXPECT_EQ(s.arguments, QStringLiteral("%f"));
    EXPECT_FALSE(s.closeAfterVerdict);
}

TEST_F(SettingsTest, SavedSettingsReadBackBesideTheOtherGroups) {
    writeText("[RecentFiles]\nFiles=/a.nes\n");
    ExternalProgramSettings s;
    s.path = program(QStringLiteral("emu with space"));
    s.autoLaunch = false;
    s.arguments = QStringLiteral("-L \"/usr/lib/a core.so\" %f");
    s.closeAfterVerdict = true;
    ASSERT_TRUE(SaveExternalProgramSettings(file(), s));
    EXPECT_EQ(LoadExternalProgramSettings(file()), s);
    EXPECT_EQ(QSettings(file(), SettingsFormat()).value(QStringLiteral("RecentFiles/Files")).toString(),
              QStringLiteral("/a.nes"));
}

TEST_F(SettingsTest, GarbledOrUnusableValuesGiveTheDefaults) {
    const QString exe = program(QStringLiteral("emu"));
    const QString plain = dir.filePath(QStringLiteral("plain.nes"));
    QFile(plain).open(QIODevice::WriteOnly);
    struct Case {
        QByteArray text;
        ExternalProgramSettings expected;
    };
    ExternalProgramSettings withExe;
    withExe.path = exe;
    const Case cases[] = {
        {QByteArray("\x00\xff\xfe[[[=\n\x01garbage", 16), {}},
        {"[ExternalProgram]\nPath=" + plain.toUtf8() + "\n", {}},       // not executable
        {"[ExternalProgram]\nPath=" + dir.path().toUtf8() + "\n", {}},  // a folder
        {"[ExternalProgram]\nPath=relative/emu\n", {}},
        {"[ExternalProgram]\nPath=/no/such/program\n", {}},
        {"[ExternalProgram]\nPath=a, b\nAutoLaunch=banana\nCloseAfterVerdict=2\n", {}},
        {"[ExternalProgram]\nPath=" + exe.toUtf8() + "\nAutoLaunch=\nCloseAfterVerdict=\n", withExe},
    };
    for (const Case& c : cases) {
        writeText(c.text);
        EXPECT_EQ(LoadExternalProgramSettings(file()), c.expected) << c.text.toStdString();
    }
}

// An arguments line written into the settings file by hand gives the
// arguments that the same text typed into the program's dialog gives; saving
// another key (the recent files, at every opening) leaves the line as written.
class HandWrittenArgumentsTest : public SettingsTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(HandWrittenArgumentsTest, ReadAsTyped) {
    const SplitCase& c = GetParam();
    const QByteArray line = QByteArray("Arguments=") + c.text;
    writeText("[ExternalProgram]\n" + line + "\nAutoLaunch=false\n");
    const QString typed = QString::fromUtf8(c.text);
    const QString path = QString::fromUtf8(c.studyPath);
    const auto read = [&] {
        return ExpandProgramArguments(LoadExternalProgramSettings(file()).arguments, path);
    };
    EXPECT_EQ(LoadExternalProgramSettings(file()).arguments, typed);
    EXPECT_EQ(read().arguments, c.expected);
    EXPECT_EQ(read().arguments, ExpandProgramArguments(typed, path).arguments);

    RecentFiles(file()).Add(QStringLiteral("/games/a, \"b\".nes"));
    EXPECT_EQ(read().arguments, c.expected);
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().split('\n').contains(line));
    EXPECT_EQ(RecentFiles(file()).Files(), QStringList{QStringLiteral("/games/a, \"b\".nes")});
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandWrittenArgumentsTest,
    ::testing::Values(
        SplitCase{"--load-state \"slot 3\" %f", "/path/to/file", {"--load-state", "slot 3", "/path/to/file"}},
        SplitCase{"-L \"/usr/lib/a core.so\" %f", "/f", {"-L", "/usr/lib/a core.so", "/f"}},
        SplitCase{"\"%f\"", "/my roms/a.nes", {"/my roms/a.nes"}}, SplitCase{"x, y", "/f", {"x,", "y", "/f"}},
        SplitCase{"--name=a;b = c %f", "/f", {"--name=a;b", "=", "c", "/f"}},
        SplitCase{"# not a comment", "/f", {"#", "not", "a", "comment", "/f"}},
        SplitCase{"'single \"kept\" \\n' %f", "/f", {"single \"kept\" \\n", "/f"}},
        SplitCase{"\"a \\\"q\\\" \\\\ b\" %f", "/f", {"a \"q\" \\ b", "/f"}},
        SplitCase{"one\\ word back\\slash %f", "/f", {"one word", "backslash", "/f"}},
        SplitCase{"--speed=100%% \"\" %f", "/f", {"--speed=100%", "", "/f"}},
        SplitCase{"-t \"Уровень 1\" %f", "/ф", {"-t", "Уровень 1", "/ф"}}));

// What the program writes reads back the same, and a text without line
// breaks or blanks at its ends is written as it is, for editing by hand;
// only one that an earlier version could have written for another text (a
// backslash before a quote or a backslash, the whole in quotes) is written
// in their escaped form.
TEST_F(SettingsTest, ArgumentsAreWrittenAsTyped) {
    const char* const texts[] = {"--load-state \"slot 3\" %f",
                                 "x, y",
                                 "back\\slash \\\"q\\\" %f",
                                 "\"a, b\"",
                                 " lead and trail ",
                                 "tab\there",
                                 "@at %f",
                                 "line\nbreak",
                                 "\\x41 \\0 \\t",
                                 "",
                                 "%f"};
    for (const char* t : texts) {
        ExternalProgramSettings s;
        s.arguments = QString::fromUtf8(t);
        ASSERT_TRUE(SaveExternalProgramSettings(file(), s));
        EXPECT_EQ(LoadExternalProgramSettings(file()).arguments, s.arguments) << t;
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const bool plain =
            !s.arguments.contains(QLatin1Char('\n')) && !s.arguments.contains(QLatin1Char('\t')) &&
            s.arguments == s.arguments.trimmed() && !s.arguments.startsWith(QLatin1Char('@')) &&
            !s.arguments.contains(QLatin1Char('\\')) && !s.arguments.startsWith(QLatin1Char('"'));
        if (plain) {
            EXPECT_TRUE(f.readAll().split('\n').contains("Arguments=" + s.arguments.toUtf8())) << t;
        }
    }
}

// A file that the earlier versions wrote, with the toolkit's INI writer and
// its escapes, reads as it did.
TEST_F(SettingsTest, FilesOfEarlierVersionsReadTheSame) {
    const char* const texts[] = {"--load-state \"slot 3\" %f",
                                 "back\\slash \\\\ and \\\" %f",
                                 "x, y",
                                 " lead",
                                 "a;b=c",
                                 "tab\there 0\0012",  // a control character before a digit
                                 "@at",
                                 "Уровень \"1\""};
    int n = 0;
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        const QString program = this->program(QStringLiteral("emu %1").arg(n));
        // Written beside, then copied: the toolkit keeps what it has parsed of a file it knows.
        const QString earlier = dir.filePath(QStringLiteral("earlier%1.ini").arg(n));
        {
            QSettings old(earlier, QSettings::IniFormat);
            old.setValue(QStringLiteral("ExternalProgram/Path"), program);
            old.setValue(QStringLiteral("ExternalProgram/Arguments"), text);
            old.setValue(QStringLiteral("ExternalProgram/AutoLaunch"), false);
            old.setValue(QStringLiteral("RecentFiles/Files"),
                         QStringList{QStringLiteral("/a, b.nes"), QStringLiteral("/c.nes")});
        }
        const QString copy = dir.filePath(QStringLiteral("copy%1.conf").arg(n++));
        ASSERT_TRUE(QFile::copy(earlier, copy));
        const ExternalProgramSettings s = LoadExternalProgramSettings(copy);
        EXPECT_EQ(s.arguments, text) << t;
        EXPECT_EQ(s.path, program);
        EXPECT_FALSE(s.autoLaunch);
        EXPECT_EQ(RecentFiles(copy).Files(),
                  (QStringList{QStringLiteral("/a, b.nes"), QStringLiteral("/c.nes")}));
    }
}

TEST_F(SettingsTest, AFolderInTheFilesPlace) {
    // A folder of that name can be neither read nor replaced as a settings file: loading gives the
    // defaults and saving must return false.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tarvis.conf")));
    EXPECT_EQ(LoadExternalProgramSettings(file()), ExternalProgramSettings{});
    ExternalProgramSettings s;
    s.autoLaunch = false;
    EXPECT_FALSE(SaveExternalProgramSettings(file(), s));
}

}  // namespace
}  // namespace tarvis
