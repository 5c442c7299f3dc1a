// lib
#include "core/number_text.h"
// Std
#include <charconv>

namespace tarvis {
namespace {

template <class T>
std::string ToChars(T value, int base) {
    // Long enough for any 64-bit value: at most 20 characters in decimal, sign included, and 16 in
    // hexadecimal, so the error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string text(buffer, result.ptr);
    // to_chars gives lower-case letters for the digits above 9.
    if (base == 16) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::string DecimalText(std::int64_t value) {
    return ToChars(value, 10);
}

std::string HexText(std::uint64_t value) {
    return ToChars(value, 16);
}

std::string FixedHex64Text(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (std::size_t i = 0; i < 16; ++i) out[i] = kDigits[(value >> (60 - 4 * i)) & 0xF];
    return out;
}

std::string ByteHexText(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 15]};
}

std::string IndexText(std::int32_t value, bool hex) {
    // The 32-bit cast comes first: -1 gives FFFFFFFF, where widening it directly would give
    // sixteen F.
    return hex ? HexText(static_cast<std::uint32_t>(value)) : DecimalText(value);
}

std::string_view IndexUnit(bool hex) {
    return hex ? "h" : "d";
}

std::string RangeText(std::int32_t first, std::int32_t last, bool hex, std::string_view from,
                      std::string_view to) {
    std::string text(from);
    text.append(IndexText(first, hex)).append(" ").append(IndexUnit(hex));
    text.append(to);
    text.append(IndexText(last, hex)).append(" ").append(IndexUnit(hex));
    return text;
}

int DecimalTextLength(std::int64_t value) {
    int length = value < 0 ? 2 : 1;
    // Negated as unsigned, since the smallest 64-bit value has no positive counterpart. For -120
    // the length starts at 2, for the sign and one digit, and u goes 120, 12, 1, giving 4.
    for (std::uint64_t u = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
         u >= 10; u /= 10)
        ++length;
    return length;
}

int IndexTextLength(std::int32_t value, bool hex) {
    if (!hex) return DecimalTextLength(value);
    int length = 1;
    for (std::uint32_t u = static_cast<std::uint32_t>(value); u >= 16; u /= 16) ++length;
    return length;
}

std::string FixedTwoDecimals(double value, char decimalSeparator) {
    // Enough for the longest double in fixed notation.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // to_chars writes a point whatever the locale, so this swap alone decides the separator.
    for (char& c : text) {
        if (c == '.') c = decimalSeparator;
    }
    return text;
}

}  // namespace tarvis
