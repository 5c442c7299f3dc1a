// lib
#include "core/cycle_text.h"
// Std
#include <string>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;

namespace {

// Holds the Russian texts shown around a corruption cycle to exact strings: the report, the
// endings that follow an interval number, and the reminder about value bounds. The tests compare
// whole strings, so spacing, carriage returns and the case of hex digits count as well.
TEST(CycleTextTest, ReportLines) {
    const struct {
        std::int32_t first, last;
        bool hex;
        // An empty interval means that the range was processed without a step, and the text then
        // reads "обработка сплошная".
        std::optional<std::int32_t> interval;
        bool restored;
        const char* text;
    } cases[] = {
        {0x10, 0x1F, true, 4, true,
         "Изменён участок\rc 10 h   по 1F h\rтолько каждый 4-ый байт\r(участок восстановлен)"},
        {0x10, 0x1F, false, std::nullopt, false,
         "Изменён участок\rc 16 d   по 31 d\rобработка сплошная\r(участок не восстановлен)"},
        {0, 0x7FFFFFFE, true, 23, false,
         "Изменён участок\rc 0 h   по 7FFFFFFE h\rтолько каждый 23-ий байт\r(участок не восстановлен)"},
        {4096, 8192, false, 256, true,
         "Изменён участок\rc 4096 d   по 8192 d\rтолько каждый 256-ой байт\r(участок восстановлен)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorruptionReport(c.first, c.last, c.hex, c.interval, c.restored), c.text);
}

TEST(CycleTextTest, EndingsAgreeWithTheNumber) {
    // The report table shows that 12 and 13 do not follow their last digit: they take yj, while 22
    // takes oj and 23 takes ij.
    const char* const yj = "-ый байт";
    const char* const oj = "-ой байт";
    const char* const ij = "-ий байт";
    const std::pair<std::int32_t, const char*> report[] = {
        {1, yj},  {2, oj},  {3, ij},  {4, yj},  {5, yj},  {6, oj},  {7, oj},  {8, oj},  {9, yj},   {10, yj},
        {12, yj}, {13, yj}, {16, yj}, {21, yj}, {22, oj}, {23, ij}, {29, yj}, {40, yj}, {113, ij}, {256, oj},
    };
    for (const auto& [n, ending] : report) EXPECT_EQ(OrdinalEnding(n), ending) << n;

    const std::pair<std::int32_t, const char*> label[] = {
        {1, "-ым байтом"},  {3, "-им байтом"},  {4, "-ым байтом"},   {13, "-ым байтом"},
        {23, "-им байтом"}, {33, "-им байтом"}, {113, "-им байтом"}, {256, "-ым байтом"},
    };
    for (const auto& [n, ending] : label) EXPECT_EQ(IntervalLabel(n), ending) << n;
}

TEST(CycleTextTest, ReminderShowsTwoHexDigits) {
    // The shared part ends in the dollar sign, so the bounds follow directly. 0x0A must appear as
    // 0A, with its leading zero.
    const std::string head =
        "(Здесь стоит напомнить, что при операциях увеличения/уменьшения значения изменённых байт не "
        "выходят за границы диапазона обрабатываемых значений. Сейчас это от $";
    EXPECT_EQ(ReminderText(0x10, 0xEF), head + "10 до $EF.)");
    EXPECT_EQ(ReminderText(0x00, 0x0A), head + "00 до $0A.)");
}

}  // namespace
