// lib
#include "analysers/number_text.h"
// Std
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;

namespace {

// A locale whose decimal separator is a comma, made in a temporary folder so
// that the test does not depend on the locales the machine has installed.
std::string MakeCommaLocale(const std::filesystem::path& dir) {
    if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) return "ru_RU.UTF-8";
    const std::string command = "localedef -i ru_RU -f UTF-8 '" + (dir / "ru_RU.UTF-8").string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    ::setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") ? "ru_RU.UTF-8" : "";
}

TEST(NumberTextTest, TwoDecimalsWithTheGivenSeparator) {
    EXPECT_EQ(FixedTwoDecimals(4.0, ','), "4,00");
    EXPECT_EQ(FixedTwoDecimals(100.0, '.'), "100.00");
    EXPECT_EQ(FixedTwoDecimals(1.0 / 3.0 * 100.0, ','), "33,33");
    EXPECT_EQ(FixedTwoDecimals(0.0, ','), "0,00");
}

// The toolkit sets the C locale from the user's; the text must still carry
// the separator the window asked for, not the C library's.
TEST(NumberTextTest, SeparatorDoesNotFollowTheCLocale) {
    const auto dir = std::filesystem::temp_directory_path() / "tarvis-locale-test";
    std::filesystem::create_directories(dir);
    const std::string name = MakeCommaLocale(dir);
    if (name.empty()) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no locale with a decimal comma could be made (localedef or its sources missing)";
    }
    EXPECT_EQ(FixedTwoDecimals(4.0, '.'), "4.00");
    EXPECT_EQ(FixedTwoDecimals(2.5, ','), "2,50");
    std::setlocale(LC_NUMERIC, "C");
    std::filesystem::remove_all(dir);
}

}  // namespace
