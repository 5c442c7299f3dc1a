// lib
#include "core/number_text.h"
#include "tests/core/temp_dir.h"
// Std
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;

namespace {

// Checks the functions that turn numbers into text against hand-written literals or
// std::to_string. The functions that give only a length are held to the size of the same text, so
// the two cannot drift apart. The last test switches the whole process to a numeric locale with a
// decimal comma and back to "C" at its end, since later tests in the same process would otherwise
// inherit it.
TEST(NumberTextTest, IndicesCarryNoLeadingZeros) {
    const struct {
        std::int32_t value;
        bool hex;
        const char* text;
    } cases[] = {
        {0, true, "0"},
        {0, false, "0"},
        {0x0ABC, true, "ABC"},
        {2748, false, "2748"},
        {0x7FFFFFFF, true, "7FFFFFFF"},
        {2147483647, false, "2147483647"},
        {-1, true, "FFFFFFFF"},
        {-1, false, "-1"},
        {std::numeric_limits<std::int32_t>::min(), false, "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IndexText(c.value, c.hex), c.text) << c.value << (c.hex ? " hex" : " dec");
        EXPECT_EQ(IndexTextLength(c.value, c.hex), static_cast<int>(std::string(c.text).size()))
            << c.value << (c.hex ? " hex" : " dec");
    }
}

// Every range a question or a report names reads alike, one-byte ranges too.
TEST(NumberTextTest, RangesWithTheirUnits) {
    EXPECT_EQ(RangeText(0x10, 0x1F, true), "с 10 h по 1F h");
    EXPECT_EQ(RangeText(16, 31, false), "с 16 d по 31 d");
    EXPECT_EQ(RangeText(7, 7, true), "с 7 h по 7 h");
    EXPECT_EQ(RangeText(0, 0xFFF, true, "\rc ", "   по "), "\rc 0 h   по FFF h");
}

TEST(NumberTextTest, FixedSixteenDigits) {
    EXPECT_EQ(FixedHex64Text(0), "0000000000000000");
    EXPECT_EQ(FixedHex64Text(0xABCDEF0123456789u), "abcdef0123456789");
    EXPECT_EQ(FixedHex64Text(~std::uint64_t{0}), "ffffffffffffffff");
}

TEST(NumberTextTest, DecimalAndHexadecimalTexts) {
    EXPECT_EQ(HexText(0), "0");
    EXPECT_EQ(HexText(0xABCDEF), "ABCDEF");
    EXPECT_EQ(HexText(std::numeric_limits<std::uint64_t>::max()), "FFFFFFFFFFFFFFFF");
    // A byte keeps two digits where HexText drops leading zeros: 0x0A gives "0A", but HexText(0)
    // is a single "0".
    EXPECT_EQ(ByteHexText(0x00), "00");
    EXPECT_EQ(ByteHexText(0x0A), "0A");
    EXPECT_EQ(ByteHexText(0xFF), "FF");
    // The values sit where the length changes (9 to 10, -9 to -10) and at both limits; the lowest
    // has no positive counterpart in 64 bits, so plainly negating it would overflow.
    const std::int64_t decimals[] = {0,
                                     9,
                                     10,
                                     -9,
                                     -10,
                                     123456789012,
                                     std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t v : decimals) {
        EXPECT_EQ(DecimalText(v), std::to_string(v));
        EXPECT_EQ(DecimalTextLength(v), static_cast<int>(std::to_string(v).size())) << v;
    }
}

TEST(NumberTextTest, TwoDecimalsWithTheGivenSeparator) {
    EXPECT_EQ(FixedTwoDecimals(4.0, ','), "4,00");
    EXPECT_EQ(FixedTwoDecimals(100.0, '.'), "100.00");
    EXPECT_EQ(FixedTwoDecimals(1.0 / 3.0 * 100.0, ','), "33,33");
    EXPECT_EQ(FixedTwoDecimals(0.0, ','), "0,00");
}

// A locale whose decimal separator is a comma, made in a temporary folder so
// that the test does not depend on the locales the machine has installed.
std::string MakeCommaLocale(const testing_support::TempDir& dir) {
    // A successful call has already switched the process to that locale, so the caller must set it
    // back.
    if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) return "ru_RU.UTF-8";
    const std::string command = "localedef -i ru_RU -f UTF-8 '" + dir.File("ru_RU.UTF-8") + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    ::setenv("LOCPATH", dir.File("").c_str(), 1);
    // The C library looks in LOCPATH when it loads a locale, so the variable has to be set before
    // this second attempt.
    return std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") ? "ru_RU.UTF-8" : "";
}

// The toolkit sets the C locale from the user's; the texts must still look
// the same, with the separator the window asked for.
TEST(NumberTextTest, TextsDoNotFollowTheCLocale) {
    const testing_support::TempDir dir;
    const std::string name = MakeCommaLocale(dir);
    if (name.empty())
        GTEST_SKIP() << "no locale with a decimal comma could be made (localedef or its sources missing)";
    EXPECT_EQ(FixedTwoDecimals(4.0, '.'), "4.00");
    EXPECT_EQ(FixedTwoDecimals(2.5, ','), "2,50");
    EXPECT_EQ(DecimalText(1234567), "1234567");
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this reset.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
