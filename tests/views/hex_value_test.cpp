// lib
#include "ui/views/hex_value.h"
// Std
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

namespace tarvis {
namespace {

// One message box as the model asked for it. The text is an owned copy, since the callback hands
// over a view that need not outlive the call.
struct Box {
    HexBoxKind kind;
    std::u32string text;
    // Lets EXPECT_EQ compare whole lists, so a wrong order of boxes fails just like a missing one.
    bool operator==(const Box&) const = default;
};

// GoogleTest finds this by argument lookup and prints a short word for the box in place of its
// full text or bytes.
void PrintTo(const Box& b, std::ostream* os) {
    *os << (b.kind == HexBoxKind::Warning ? "warning " : "error ")
        << (b.text == kCutWarningText        ? "cut"
            : b.text == kIntegerWarningText  ? "integer"
            : b.text == kConversionErrorText ? "conversion"
                                             : "unknown text");
}

// Raised when a foreign character cuts the text. Like the one for a too large hex number it is a
// warning; a number that cannot be converted is an error.
const Box kCut{HexBoxKind::Warning, std::u32string(kCutWarningText)};
// For eight hex digits with the high bit set: 80000000 fits 32 bits but is above INT_MAX.
const Box kBig{HexBoxKind::Warning, std::u32string(kIntegerWarningText)};
// For numbers that do not fit at all, such as nine hex digits without leading zeros, or decimal
// 2147483648.
const Box kFail{HexBoxKind::Error, std::u32string(kConversionErrorText)};

// The edit control around the model, reduced to what a user does with it.
struct Harness {
    HexValue m;
    std::vector<Box> boxes;
    // The model's text at the moment each box came up, parallel to boxes.
    std::vector<std::u32string> textAtBox;
    std::vector<std::int32_t> reads;
    int changes = 0;
    int beeps = 0;

    Harness() {
        // The callbacks capture this, which ties the model to this very object. A copied or moved
        // Harness would go on reporting to the old one.
        m.onBox = [this](HexBoxKind kind, std::u32string_view text) {
            boxes.push_back({kind, std::u32string(text)});
            textAtBox.push_back(m.Text());
        };
        m.onChange = [this] { ++changes; };
    }

    // Each character passes the filter and is inserted at the caret;
    // Backspace deletes the character before it.
    void Type(const std::u32string& chars) {
        for (char32_t c : chars) {
            // An empty result means refused and counts as a beep. Otherwise the filter may return
            // another character than it got: f comes back as F, and so does the Cyrillic letter on
            // the F key.
            const auto f = m.FilterChar(c);
            if (!f) {
                ++beeps;
                continue;
            }
            // Read afresh for each character because TextChanged may rewrite the text and move the
            // caret. Typing 05 passes 05 with caret 2 to the model and leaves 5 with caret 1.
            std::u32string t = m.Text();
            int caret = m.Caret();
            if (*f == U'\b') {
                // Nothing stands before the caret, so nothing is deleted and the model hears of no
                // change.
                if (caret == 0) continue;
                t.erase(std::size_t(--caret), 1);
            } else {
                t.insert(std::size_t(caret++), 1, *f);
            }
            m.TextChanged(t, caret);
        }
    }
};

enum class Op { Max, Value, Min, Hex, Paste, Type, Key, Caret, Read, StepUp, StepDown, ResetCounts };

// Which member counts depends on op: n holds a number, a caret position or, for Hex, 1 or 0; text
// serves Paste and Type; key serves Key.
struct Step {
    Op op;
    std::int32_t n = 0;
    std::u32string text = {};
    HexKey key = HexKey::Other;
};

Step Max(std::int32_t v) {
    return {Op::Max, v};
}
Step Val(std::int32_t v) {
    return {Op::Value, v};
}
Step Min(std::int32_t v) {
    return {Op::Min, v};
}
Step Hex(bool h) {
    return {Op::Hex, h ? 1 : 0};
}
// A paste here replaces the whole text and leaves the caret at its end. Type inserts at the caret,
// character by character, and goes through the filter.
Step Paste(std::u32string t) {
    return {Op::Paste, 0, std::move(t)};
}
Step Type(std::u32string t) {
    return {Op::Type, 0, std::move(t)};
}
// After an arrow key the caret keeps its distance from the right end: 9 with the caret behind it
// becomes 10 with the caret at 2. If the text gets too short for that, as when 1234 drops to 234,
// the caret stays at 0.
Step Key(HexKey k) {
    return {Op::Key, 0, {}, k};
}
Step Caret(int c) {
    return {Op::Caret, c};
}
// Not a neutral step: reading the value lifts it to the minimum and writes it into the text.
Step Read() {
    return {Op::Read};
}
// Steps by one wherever the caret stands, unlike the Up key. Hex 10 with the caret at 0 becomes
// 11.
Step Up() {
    return {Op::StepUp};
}
Step Down() {
    return {Op::StepDown};
}
// Counts boxes, beeps and changes from here on.
Step Reset() {
    return {Op::ResetCounts};
}

// Setup in the order a window gives it, then the actions.
std::vector<Step> Field(std::int32_t max, std::int32_t value, std::int32_t min, bool hex,
                        std::vector<Step> actions) {
    // The model starts with a maximum of 0, so the maximum has to come before the value. Reset
    // comes last, so the changes raised by the setters do not enter the counts of a case.
    std::vector<Step> s{Max(max), Val(value), Min(min), Hex(hex), Reset()};
    s.insert(s.end(), actions.begin(), actions.end());
    return s;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    // The value held before a read applies the minimum. In TypedZeroBelowMinimumStaysUntilRead it
    // is 0 although the minimum is 1.
    std::int32_t stored;
    std::u32string text;
    int caret;  // -1: not checked
    std::vector<Box> boxes = {};
    int beeps = 0;
    // A text that has to be rewritten counts twice: a pasted 05 becomes 5 with two changes, while
    // a pasted 7 needs one.
    int changes = -1;  // -1: not checked
    std::vector<std::int32_t> reads = {};
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class HexValueCase : public ::testing::TestWithParam<Case> {};

TEST_P(HexValueCase, EndsInExpectedState) {
    const Case& c = GetParam();
    Harness h;
    for (const Step& s : c.steps) {
        switch (s.op) {
            case Op::Max:
                h.m.SetValueMax(s.n);
                break;
            case Op::Value:
                h.m.SetValue(s.n);
                break;
            case Op::Min:
                h.m.SetValueMin(s.n);
                break;
            case Op::Hex:
                h.m.SetShowHex(s.n != 0);
                break;
            case Op::Paste:
                h.m.TextChanged(s.text, int(s.text.size()));
                break;
            case Op::Type:
                h.Type(s.text);
                break;
            case Op::Key:
                h.m.KeyDown(s.key);
                break;
            case Op::Caret:
                h.m.SetCaret(s.n);
                break;
            case Op::Read:
                h.reads.push_back(h.m.Value());
                break;
            case Op::StepUp:
                h.m.StepUp();
                break;
            case Op::StepDown:
                h.m.StepDown();
                break;
            case Op::ResetCounts:
                h.boxes.clear();
                h.beeps = 0;
                h.changes = 0;
                break;
        }
    }
    EXPECT_EQ(h.m.Text(), c.text);
    if (c.caret >= 0) {
        EXPECT_EQ(h.m.Caret(), c.caret);
    }
    EXPECT_EQ(h.boxes, c.boxes);
    EXPECT_EQ(h.beeps, c.beeps);
    if (c.changes >= 0) {
        EXPECT_EQ(h.changes, c.changes);
    }
    EXPECT_EQ(h.reads, c.reads);
    EXPECT_LE(h.m.ValueMin(), h.m.ValueMax());
    // A switch of the number system shows the value as it stands, before the
    // lower limit that a read applies.
    const bool hex = h.m.ShowHex();
    h.m.SetShowHex(!hex);
    h.m.SetShowHex(hex);
    EXPECT_EQ(h.m.Text(), HexValue::CanonicalText(c.stored, hex));
    EXPECT_LE(h.m.Value(), h.m.ValueMax());
}

const HexKey PgUp = HexKey::PageUp, PgDn = HexKey::PageDown, KUp = HexKey::Up, KDown = HexKey::Down;

// The entries follow the member order of Case. Where one ends early the defaults hold: boxes,
// beeps and reads are then expected to be empty or 0, while changes is not checked. The table
// copies kCut, kBig and kFail when the program starts, and objects in one source file are built
// from top to bottom, so it has to stay below them.
const Case kCases[] = {
    // Change handling
    {"EmptiedTextIsZeroWithoutChange", Field(256, 4, 1, false, {Paste(U"")}), 0, U"", 0, {}, 0, 0},
    {"ReadOfEmptiedTextRendersMinimum",
     Field(256, 4, 1, false, {Paste(U""), Read()}),
     1,
     U"1",
     -1,
     {},
     0,
     1,
     {1}},
    {"ReadOfEmptiedTextRendersZero", Field(0, 0, 0, true, {Paste(U""), Read()}), 0, U"0", -1, {}, 0, 1, {0}},
    {"TypedZeroBelowMinimumStaysUntilRead", Field(256, 4, 1, false, {Paste(U""), Type(U"0")}), 0, U"0", 1},
    {"ReadLiftsTypedZeroToMinimum",
     Field(256, 4, 1, false, {Paste(U""), Type(U"0"), Read()}),
     1,
     U"1",
     -1,
     {},
     0,
     -1,
     {1}},
    {"LeadingZeroVanishes", Field(256, 4, 1, false, {Paste(U""), Type(U"05")}), 5, U"5", 1},
    {"RewrittenTextRaisesChangeTwice", Field(256, 4, 1, false, {Paste(U"05")}), 5, U"5", 1, {}, 0, 2},
    {"CanonicalTextRaisesChangeOnce", Field(256, 4, 1, false, {Paste(U"7")}), 7, U"7", 1, {}, 0, 1},
    {"AboveMaximumLowered", Field(255, 0, 0, false, {Paste(U"300")}), 255, U"255", 3},
    {"PastedSpacesRemoved", Field(1000, 0, 0, false, {Paste(U" 1 2 3 ")}), 123, U"123", 3, {}, 0, 2},
    {"PastedLineBreakRemoved", Field(1000, 0, 0, false, {Paste(U"12\r\n")}), 12, U"12", 2},
    {"PastedLetterInDecimalCuts", Field(9999, 0, 0, false, {Paste(U"12A4")}), 12, U"12", 2, {kCut}},
    {"PastedLeadingLetterEmpties", Field(9999, 5, 0, false, {Paste(U"x12")}), 0, U"", 0, {kCut}, 0, 0},
    {"CyrillicInTextCuts", Field(255, 0, 0, true, {Paste(U"1ф")}), 1, U"1", 1, {kCut}},
    {"PastedLowercaseHexRaised", Field(255, 0, 0, true, {Paste(U"ab")}), 171, U"AB", 2},
    {"HexLeadingZerosDoNotCount", Field(INT_MAX, 0, 0, true, {Paste(U"000000001")}), 1, U"1", 1},
    {"HexHighestInteger", Field(INT_MAX, 0, 0, true, {Paste(U"7fffffff")}), INT_MAX, U"7FFFFFFF", 8},
    {"HexHighBitWarns", Field(INT_MAX, 0, 0, true, {Paste(U"80000000")}), INT_MAX, U"7FFFFFFF", 8, {kBig}},
    {"HexHighBitThenMaximum", Field(255, 0, 0, true, {Paste(U"FFFFFFFF")}), 255, U"FF", 2, {kBig}},
    {"HexNineDigitsFail",
     Field(INT_MAX, 0, 0, true, {Paste(U"123456789")}),
     INT_MAX,
     U"7FFFFFFF",
     8,
     {kFail}},
    {"HexNineDigitsThenMaximum", Field(255, 0, 0, true, {Paste(U"123456789")}), 255, U"FF", 2, {kFail}},
    {"CutThenConversionFailure",
     Field(INT_MAX, 0, 0, true, {Paste(U"1FFFFFFFF-2")}),
     INT_MAX,
     U"7FFFFFFF",
     8,
     {kCut, kFail}},
    {"DecimalHighestInteger", Field(INT_MAX, 0, 0, false, {Paste(U"2147483647")}), INT_MAX, U"2147483647",
     10},
    {"DecimalHighestIntegerThenMaximum", Field(256, 0, 0, false, {Paste(U"2147483647")}), 256, U"256", 3},
    {"DecimalAboveIntegerFails", Field(256, 0, 0, false, {Paste(U"2147483648")}), 256, U"256", 3, {kFail}},
    {"DecimalFarAboveIntegerFails",
     Field(INT_MAX, 0, 0, false, {Paste(U"000184467440737095516160")}),
     INT_MAX,
     U"2147483647",
     10,
     {kFail}},

    // Character filter
    {"HexTypedLowercase", Field(255, 0, 0, true, {Paste(U""), Type(U"ff")}), 255, U"FF", 2},
    // The F key of the Russian layout types а; ф lies on the A key.
    {"HexTypedCyrillicOnKeyF", Field(255, 0, 0, true, {Paste(U""), Type(U"аА")}), 255, U"FF", 2},
    {"HexTypedCyrillicOnKeyA", Field(255, 0, 0, true, {Paste(U""), Type(U"фФ")}), 0xAA, U"AA", 2},
    {"HexCyrillicAllKeys", Field(INT_MAX, 0, 0, true, {Paste(U""), Type(U"ИСВУАи")}), 0xBCDEFB, U"BCDEFB", 6},
    {"HexRejectsG", Field(255, 0, 0, true, {Paste(U""), Type(U"g")}), 0, U"", 0, {}, 1},
    {"DecimalRejectsLetters", Field(999, 0, 0, false, {Paste(U""), Type(U"1Aaф2")}), 12, U"12", 2, {}, 3},
    {"BackspaceAccepted", Field(999, 0, 0, false, {Paste(U"12"), Type(U"\b\b")}), 0, U"", 0},

    // Key-down handling
    {"UpAtEndReachesMaximum", Field(255, 0xFE, 0, true, {Caret(2), Key(KUp)}), 255, U"FF", 2},
    {"UpAtMaximumStays", Field(255, 0xFE, 0, true, {Caret(2), Key(KUp), Key(KUp)}), 255, U"FF", 2},
    {"UpBeforeLastDigitAddsOne", Field(255, 1, 0, true, {Caret(0), Key(KUp)}), 2, U"2", 0},
    {"UpStepsDigitRightOfCaret", Field(9999, 1234, 0, false, {Caret(2), Key(KUp)}), 1244, U"1244", 2},
    {"UpRepeatsOnSamePlace", Field(9999, 1234, 0, false, {Caret(2), Key(KUp), Key(KUp)}), 1254, U"1254", 2},
    {"UpCarriesIntoHigherDigit", Field(9999, 1294, 0, false, {Caret(2), Key(KUp)}), 1304, U"1304", 2},
    {"UpLengthensKeepingDistance", Field(99, 9, 0, false, {Caret(1), Key(KUp)}), 10, U"10", 2},
    {"HexUpStepsSixteen", Field(255, 0x1F, 0, true, {Caret(0), Key(KUp)}), 0x2F, U"2F", 0},
    {"UpDoesNotWrapAround", Field(INT_MAX, INT_MAX - 3, 0, true, {Caret(0), Key(KUp)}), INT_MAX, U"7FFFFFFF",
     0},
    {"UpNotRaisedToMinimum", Field(256, 6, 5, false, {Paste(U"0"), Key(KUp)}), 1, U"1", 1},
    {"DownRaisedToMinimum", Field(256, 6, 5, false, {Paste(U"0"), Key(KDown)}), 5, U"5", 1},
    {"DownShortensText", Field(9999, 1234, 0, false, {Caret(0), Key(KDown)}), 234, U"234", 0},
    {"DownStopsAtMinimum", Field(100, 7, 5, false, {Key(KDown), Key(KDown), Key(KDown)}), 5, U"5", -1},
    {"PageUpSetsMaximum", Field(200, 7, 5, false, {Key(PgUp)}), 200, U"200", -1},
    {"PageDownSetsMinimum", Field(200, 7, 5, false, {Key(PgDn)}), 5, U"5", -1},

    // Spin arrows
    {"UpClickAddsOneAnywhere", Field(255, 0x10, 0, true, {Caret(0), Up()}), 0x11, U"11", 0},
    {"UpClickAtMaximumIgnored", Field(255, 255, 0, true, {Up()}), 255, U"FF", -1, {}, 0, 0},
    {"DownClickSubtractsOne", Field(255, 0x10, 0, true, {Caret(0), Down()}), 0x0F, U"F", 0},
    {"DownClickAtMinimumIgnored", Field(255, 3, 3, true, {Down()}), 3, U"3", -1, {}, 0, 0},

    // Setters and their order
    {"WindowOrderKeepsValue", Field(256, 4, 1, false, {}), 4, U"4", -1},
    {"ValueLimitedByFinalMaximum", {Val(300), Max(256)}, 0, U"0", -1},
    {"MinimumLiftsValue", Field(255, 0, 0, true, {Min(16)}), 16, U"10", -1},
    {"MinimumNeverNegative", Field(255, 0, 0, true, {Min(-5), Val(-9)}), 0, U"0", -1},
    {"MinimumNeverAboveMaximum", Field(10, 0, 0, false, {Min(50), Max(20)}), 10, U"10", -1},
    {"MaximumBelowMinimumBecomesMinimum", Field(100, 50, 10, false, {Max(3), Val(99)}), 10, U"10", -1},
    {"MaximumBelowValueLowersIt", Field(255, 200, 0, false, {Max(100)}), 100, U"100", -1},
    {"ValueAboveMaximumLowered", Field(255, 0, 0, true, {Val(1000)}), 255, U"FF", -1},
    {"SwitchToHexRerenders", Field(255, 255, 0, false, {Hex(true)}), 255, U"FF", -1, {}, 0, 1},
    {"SwitchToDecimalRerenders", Field(255, 255, 0, true, {Hex(false)}), 255, U"255", -1, {}, 0, 1},
    {"SwitchToSameFlagChangesNothing", Field(255, 255, 0, true, {Hex(true)}), 255, U"FF", -1, {}, 0, 0},
};

// The case name becomes part of the test name. GoogleTest needs these names to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HexValueCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The boxes come while the uncorrected text still stands, in the order found.
TEST(HexValueBoxes, ShownBeforeCorrection) {
    Harness h;
    h.m.SetValueMax(INT_MAX);
    h.m.SetShowHex(true);
    h.m.TextChanged(U"1FFFFFFFF-2", 11);
    EXPECT_EQ(h.boxes, (std::vector<Box>{kCut, kFail}));
    EXPECT_EQ(h.textAtBox, (std::vector<std::u32string>{U"1FFFFFFFF-2", U"1FFFFFFFF-2"}));
    EXPECT_EQ(h.m.Text(), U"7FFFFFFF");
}

// The write of a canonical text is reported to the host before the change
// notification that follows it, so listeners see the final text.
TEST(HexValueBoxes, ChangeSeesFinalText) {
    Harness h;
    std::vector<std::u32string> seen;
    h.m.SetValueMax(999);
    // Replaces the counting callback of the Harness, so changes stays at 0 in this test.
    h.m.onChange = [&] { seen.push_back(h.m.Text()); };
    h.m.TextChanged(U"007", 3);
    // Two notifications for one rewritten text, and neither of them shows 007.
    EXPECT_EQ(seen, (std::vector<std::u32string>{U"7", U"7"}));
}

}  // namespace
}  // namespace tarvis
