#pragma once
// Std
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvis {

// Fixed notation with exactly two decimals and the caller's decimal separator.
// to_chars ignores the C locale, which the toolkit sets from the user's, so
// the separator is always the one asked for.
inline std::string FixedTwoDecimals(double value, char decimalSeparator) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == '.') c = decimalSeparator;
    }
    return text;
}

inline std::string DecimalText(std::int64_t value) { return std::to_string(value); }

// Upper-case hexadecimal without leading zeros.
inline std::string HexText(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace tarvis
