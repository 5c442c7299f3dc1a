/*
 * Checks how the argument text of an external program becomes an argument list, how the program is
 * labelled, and how its settings are written to and read from an INI file. Expansion yields either
 * a list or an error text, and the tests look at both. The settings tests work in a temporary
 * folder of their own, so they touch no real settings and don't depend on their order. Loading has
 * no way to report a failure and falls back to defaults, whereas saving returns whether it worked.
 */
#include "session/external_program.h"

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
    // Removed with its content when the fixture is destroyed. GoogleTest makes a new fixture for
    // each test, so each begins without a settings file.
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("tarvis.conf")); }
    // An executable file in the folder.
    QString program(const QString& name) const {
        QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT, because ASSERT returns without a value and can't be used in a function that
        // returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // The execute permission matters: loading drops a path to a file that can't be executed.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void writeText(const QByteArray& text) const {
        QFile f(file());
        // A failed ASSERT leaves just this helper; the calling test goes on.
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
    // A group that belongs to other code; saving must leave it in the file.
    writeText("[RecentFiles]\nFiles=/a.nes\n");
    ExternalProgramSettings s;
    // The program has to exist, or loading would replace the path with the default. The blank in
    // its name, the quotes in the arguments and the two switches set against their defaults make a
    // lost or badly quoted value show up.
    s.path = program(QStringLiteral("emu with space"));
    s.autoLaunch = false;
    s.arguments = QStringLiteral("-L \"/usr/lib/a core.so\" %f");
    s.closeAfterVerdict = true;
    ASSERT_TRUE(SaveExternalProgramSettings(file(), s));
    EXPECT_EQ(LoadExternalProgramSettings(file()), s);
    EXPECT_EQ(QSettings(file(), QSettings::IniFormat).value(QStringLiteral("RecentFiles/Files")).toString(),
              QStringLiteral("/a.nes"));
}

TEST_F(SettingsTest, GarbledOrUnusableValuesGiveTheDefaults) {
    const QString exe = program(QStringLiteral("emu"));
    const QString plain = dir.filePath(QStringLiteral("plain.nes"));
    // Creates an empty file without execute permission; the temporary object closes it at once.
    QFile(plain).open(QIODevice::WriteOnly);
    struct Case {
        QByteArray text;
        ExternalProgramSettings expected;
    };
    ExternalProgramSettings withExe;
    withExe.path = exe;
    // The first text begins with a zero byte, so its length, 16, is given; otherwise it would end
    // up empty. An unquoted comma makes QSettings read a list instead of a string, so "a, b" and
    // "x, y" are unusable. In the last row the valid path survives beside two empty switches: each
    // value falls back by itself.
    const Case cases[] = {
        {QByteArray("\x00\xff\xfe[[[=\n\x01garbage", 16), {}},
        {"[ExternalProgram]\nPath=" + plain.toUtf8() + "\n", {}},       // not executable
        {"[ExternalProgram]\nPath=" + dir.path().toUtf8() + "\n", {}},  // a folder
        {"[ExternalProgram]\nPath=relative/emu\n", {}},
        {"[ExternalProgram]\nPath=/no/such/program\n", {}},
        {"[ExternalProgram]\nPath=a, b\nAutoLaunch=banana\nCloseAfterVerdict=2\nArguments=x, y\n", {}},
        {"[ExternalProgram]\nPath=" + exe.toUtf8() + "\nAutoLaunch=\nCloseAfterVerdict=\n", withExe},
    };
    for (const Case& c : cases) {
        writeText(c.text);
        EXPECT_EQ(LoadExternalProgramSettings(file()), c.expected) << c.text.toStdString();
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
