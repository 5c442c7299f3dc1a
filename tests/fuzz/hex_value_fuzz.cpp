// Any sequence of property writes, typed texts, keys and spin clicks on one
// hex field: the value never leaves its limits, the text is always the
// canonical text of the value (or empty with value 0), and a typed text ends
// on the value and the boxes that a plain reading of it gives.

// lib
#include "ui/views/hex_value.h"
#include "fuzz_input.h"
// Std
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvis;
using tarvis::fuzz::FuzzInput;

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Characters a user may type or paste: digits, both cases of the hex letters,
// blanks and line breaks, Cyrillic letters on the A..F keys, signs, NUL and
// characters beyond ASCII; any other byte is taken as it is.
constexpr char32_t kAlphabet[] = {
    U'0', U'0',  U'0',  U'1',  U'2', U'7', U'8', U'9', U'A', U'C', U'F', U'a', U'f', U'g', U'G', U'x',
    U' ', U'\t', U'\r', U'\n', 1,    31,   32,   0,    U'-', U'+', U'ф', U'Ф', U'а', 0x7F, 0x80, 0x10FFFF,
};

std::u32string TakeText(FuzzInput& in) {
    std::u32string text;
    for (int n = in.Byte() % 16; n > 0; --n) {
        const std::uint8_t b = in.Byte();
        text += b < std::size(kAlphabet) ? kAlphabet[b] : char32_t{b};
    }
    return text;
}

struct Outcome {
    std::int32_t value = 0;
    bool empty = false;
    std::vector<std::u32string_view> boxes;  // in the order shown
};

// A text read the plain way: blanks dropped, cut at the first other non-digit,
// then converted with the standard library and capped.
Outcome ReadTyped(const std::u32string& text, bool hex, std::int32_t max) {
    std::string digits;
    Outcome out;
    for (const char32_t c : text) {
        if (c >= 1 && c <= 32) continue;
        const bool decimal = c >= U'0' && c <= U'9';
        const bool letter = hex && ((c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'));
        if (!decimal && !letter) {
            out.boxes.push_back(kCutWarningText);
            break;
        }
        digits += static_cast<char>(c);
    }
    if (digits.empty()) {
        out.empty = true;
        return out;
    }
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string significant = digits.substr(lead);
    std::uint64_t n = 0;
    if (significant.size() > (hex ? 8u : 10u)) {
        n = std::uint64_t{1} << 40;
    } else if (!significant.empty()) {
        std::from_chars(significant.data(), significant.data() + significant.size(), n, hex ? 16 : 10);
    }
    if (n > std::uint64_t{kIntMax}) {
        // Only eight hex digits with the top bit set still convert; the rest fail.
        const bool converts = hex && significant.size() <= 8;
        out.boxes.push_back(converts ? kIntegerWarningText : kConversionErrorText);
        n = kIntMax;
    }
    out.value = std::min(static_cast<std::int32_t>(n), max);
    return out;
}

bool IsCanonicalHexDigits(const std::u32string& text, bool hex) {
    if (text.empty() || (text.size() > 1 && text.front() == U'0')) return false;
    return std::all_of(text.begin(), text.end(), [hex](char32_t c) {
        return (c >= U'0' && c <= U'9') || (hex && c >= U'A' && c <= U'F');
    });
}

// The value the field shows: its text read back, 0 for an empty text. The
// value itself is only seen through Value(), which lifts it to the minimum.
std::int32_t Shown(const HexValue& f) {
    std::string digits;
    for (const char32_t c : f.Text()) digits += static_cast<char>(c);
    std::uint64_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n, f.ShowHex() ? 16 : 10);
    TARVIS_FUZZ_CHECK(n <= std::uint64_t{kIntMax});
    return static_cast<std::int32_t>(n);
}

void CheckField(const HexValue& f) {
    TARVIS_FUZZ_CHECK(f.ValueMin() >= 0 && f.ValueMin() <= f.ValueMax());
    TARVIS_FUZZ_CHECK(f.Text().empty() || IsCanonicalHexDigits(f.Text(), f.ShowHex()));
    TARVIS_FUZZ_CHECK(Shown(f) <= f.ValueMax());
    TARVIS_FUZZ_CHECK(f.Caret() >= 0 && f.Caret() <= static_cast<int>(f.Text().size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    HexValue f;
    std::vector<std::u32string_view> boxes;
    f.onBox = [&boxes](HexBoxKind kind, std::u32string_view text) {
        TARVIS_FUZZ_CHECK(
            (kind == HexBoxKind::Warning && (text == kCutWarningText || text == kIntegerWarningText)) ||
            (kind == HexBoxKind::Error && text == kConversionErrorText));
        boxes.push_back(text);
    };
    f.onChange = [&f] { TARVIS_FUZZ_CHECK(IsCanonicalHexDigits(f.Text(), f.ShowHex())); };

    while (!in.Empty()) {
        const std::int32_t before = Shown(f);
        switch (in.Byte() % 12) {
            case 0:
                f.SetValueMax(in.I32());
                break;
            case 1:
                f.SetValueMin(in.I32());
                break;
            case 2:
                f.SetValue(in.I32());
                break;
            case 3:
                f.SetShowHex(in.Byte() & 1);
                break;
            case 4: {
                const std::u32string text = TakeText(in);
                const int caret = in.Byte();
                const Outcome expected = ReadTyped(text, f.ShowHex(), f.ValueMax());
                boxes.clear();
                f.TextChanged(text, caret);
                TARVIS_FUZZ_CHECK(Shown(f) == expected.value);
                TARVIS_FUZZ_CHECK(f.Text().empty() == expected.empty);
                TARVIS_FUZZ_CHECK(boxes == expected.boxes);
                break;
            }
            case 5: {
                // A value typed below the minimum is lifted to it, an emptied text shows the number again.
                const std::int32_t v = f.Value();
                TARVIS_FUZZ_CHECK(v == std::max(before, f.ValueMin()) && v <= f.ValueMax());
                TARVIS_FUZZ_CHECK(Shown(f) == v);
                TARVIS_FUZZ_CHECK(IsCanonicalHexDigits(f.Text(), f.ShowHex()));
                break;
            }
            case 6:
                TARVIS_FUZZ_CHECK(!f.KeyDown(HexKey::PageUp));
                TARVIS_FUZZ_CHECK(Shown(f) == f.ValueMax());
                break;
            case 7:
                TARVIS_FUZZ_CHECK(!f.KeyDown(HexKey::PageDown));
                TARVIS_FUZZ_CHECK(Shown(f) == f.ValueMin());
                break;
            case 8:
                TARVIS_FUZZ_CHECK(f.KeyDown(HexKey::Up));
                TARVIS_FUZZ_CHECK(Shown(f) >= before);
                break;
            case 9:
                TARVIS_FUZZ_CHECK(f.KeyDown(HexKey::Down));
                TARVIS_FUZZ_CHECK(Shown(f) >= f.ValueMin() && Shown(f) <= std::max(before, f.ValueMin()));
                break;
            case 10:
                if (in.Byte() & 1) {
                    f.StepUp();
                    TARVIS_FUZZ_CHECK(Shown(f) == (before < f.ValueMax() ? before + 1 : before));
                } else {
                    f.StepDown();
                    TARVIS_FUZZ_CHECK(Shown(f) == (before > f.ValueMin() ? before - 1 : before));
                }
                break;
            case 11: {
                f.SetCaret(in.Byte() - 8);
                const std::uint8_t b = in.Byte();
                const char32_t typed = b < std::size(kAlphabet) ? kAlphabet[b] : char32_t{b};
                const std::optional<char32_t> passed = f.FilterChar(typed);
                if (passed) {
                    const char32_t c = *passed;
                    TARVIS_FUZZ_CHECK((c >= 1 && c <= 31) || (c >= U'0' && c <= U'9') ||
                                      (f.ShowHex() && c >= U'A' && c <= U'F'));
                }
                break;
            }
        }
        CheckField(f);
    }
    return 0;
}
