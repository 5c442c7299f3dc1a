#pragma once
// Std
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvis {

// Number texts of every view, report and window. None of them follows the C
// locale, which the toolkit sets from the user's: the texts look the same on
// every machine.

// Decimal, with a minus sign for negative values.
std::string DecimalText(std::int64_t value);

// Upper-case hexadecimal without leading zeros.
std::string HexText(std::uint64_t value);

// Exactly sixteen lower-case hexadecimal digits, as hashes and owners stand
// in file names and file heads.
std::string FixedHex64Text(std::uint64_t value);

// Exactly two upper-case hexadecimal digits.
std::string ByteHexText(std::uint8_t value);

// A byte index as every view prints it: upper-case hexadecimal without
// leading zeros (negative values as their 32-bit pattern), or decimal.
std::string IndexText(std::int32_t value, bool hex);

// The unit letter after an index: "h" in hexadecimal, "d" in decimal.
std::string_view IndexUnit(bool hex);

// A range by its ends, each with its unit: "с 10 h по 1F h", or with other
// words before and between the ends.
std::string RangeText(std::int32_t first, std::int32_t last, bool hex, std::string_view from = "с ",
                      std::string_view to = " по ");

// The lengths of DecimalText and IndexText, without building the texts.
int DecimalTextLength(std::int64_t value);
int IndexTextLength(std::int32_t value, bool hex);

// Fixed notation with exactly two decimals and the caller's decimal separator.
std::string FixedTwoDecimals(double value, char decimalSeparator);

}  // namespace tarvis
