// lib
#include "core/cycle_text.h"
#include "core/number_text.h"

namespace tarvis {

// Builds the Russian texts shown around a corruption cycle. OrdinalEnding and IntervalLabel choose
// an ending from the last digit of the step, with the teens set apart, and CorruptionReport uses
// the former when a step is given. The functions share no state and can be called in any order.
std::string OrdinalEnding(std::int32_t n) {
    if (n >= 9 && n <= 21) return "-ый байт";
    switch (n % 10) {
        case 2:
        case 6:
        case 7:
        case 8:
            return "-ой байт";
        case 3:
            return "-ий байт";
        default:
            return "-ый байт";
    }
}

std::string CorruptionReport(std::int32_t first, std::int32_t last, bool showHex,
                             std::optional<std::int32_t> interval, bool restored) {
    // The "c" after the carriage return is Latin.
    std::string text = "Изменён участок";
    text += RangeText(first, last, showHex, "\rc ", "   по ");
    if (interval)
        text += "\rтолько каждый " + IndexText(*interval, false) + OrdinalEnding(*interval);
    else
        text += "\rобработка сплошная";
    text += restored ? "\r(участок восстановлен)" : "\r(участок не восстановлен)";
    return text;
}

std::string ReminderText(std::uint8_t low, std::uint8_t high) {
    const std::string bounds = "от $" + ByteHexText(low) + " до $" + ByteHexText(high) + ".)";
    return std::string(
               "(Здесь стоит напомнить, что при операциях увеличения/уменьшения значения изменённых байт "
               "не выходят за границы диапазона обрабатываемых значений. Сейчас это ") +
           bounds;
}

// Step 23 gives "-им байтом", while 13 is excluded and gives "-ым байтом".
std::string IntervalLabel(std::int32_t n) {
    return n % 10 == 3 && n != 13 ? "-им байтом" : "-ым байтом";
}

}  // namespace tarvis
