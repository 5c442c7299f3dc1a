// lib
#include "ui/views/hex_value.h"
#include "core/number_text.h"
// Std
#include <algorithm>
#include <limits>
#include <utility>

namespace tarvis {

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

bool IsDecDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool IsUpperHexLetter(char32_t c) {
    return c >= U'A' && c <= U'F';
}
bool IsLowerHexLetter(char32_t c) {
    return c >= U'a' && c <= U'f';
}

int DigitOf(char32_t c) {
    return IsDecDigit(c) ? int(c - U'0') : int(c - U'A') + 10;
}

// The Cyrillic letters on the keys A..F of the Russian layout, so hex digits
// can be typed without switching the layout.
struct Fold {
    char32_t from;
    char32_t to;
};
constexpr Fold kHexFolds[] = {
    {U'a', U'A'}, {U'Ф', U'A'}, {U'ф', U'A'}, {U'b', U'B'}, {U'И', U'B'}, {U'и', U'B'},
    {U'c', U'C'}, {U'С', U'C'}, {U'с', U'C'}, {U'd', U'D'}, {U'В', U'D'}, {U'в', U'D'},
    {U'e', U'E'}, {U'У', U'E'}, {U'у', U'E'}, {U'f', U'F'}, {U'А', U'F'}, {U'а', U'F'},
};

char32_t FoldHexLetter(char32_t c) {
    for (const Fold& f : kHexFolds)
        if (f.from == c) return f.to;
    return c;
}

}  // namespace

std::int32_t HexValue::Value() {
    if (value_ < min_) {
        value_ = min_;
        UpdateText();
    }
    if (text_.empty()) UpdateText();
    return value_;
}

void HexValue::SetValue(std::int32_t v) {
    value_ = std::min(std::max(v, min_), max_);
    UpdateText();
}

void HexValue::SetValueMax(std::int32_t v) {
    if (v < min_) v = min_;
    if (v < value_) {
        value_ = v;
        UpdateText();
    }
    max_ = v;
}

void HexValue::SetValueMin(std::int32_t v) {
    v = std::min(std::max(v, 0), max_);
    if (v > value_) {
        value_ = v;
        UpdateText();
    }
    min_ = v;
}

void HexValue::SetShowHex(bool hex) {
    if (hex == hex_) return;
    hex_ = hex;
    UpdateText();
}

void HexValue::SetCaret(int caret) {
    caret_ = std::clamp(caret, 0, int(text_.size()));
}

void HexValue::TextChanged(std::u32string text, int caret) {
    text_ = std::move(text);
    SetCaret(caret);
    HandleChange();
}

void HexValue::UpdateText() {
    Write(CanonicalText(value_, hex_), caret_);
}

// A write that changes the text is itself a change, exactly as a program
// write into the edit control would be; the canonical text passes the second
// round unchanged, so this recurses at most once.
void HexValue::Write(std::u32string text, int caret) {
    const bool changed = text != text_;
    text_ = std::move(text);
    SetCaret(caret);
    if (onWrite) onWrite();
    if (changed) HandleChange();
}

void HexValue::HandleChange() {
    std::u32string s;
    s.reserve(text_.size());
    bool cut = false;
    for (char32_t c : text_) {
        if (c >= 1 && c <= 32) continue;
        if (hex_ && IsLowerHexLetter(c)) c = c - U'a' + U'A';
        if (IsDecDigit(c) || (hex_ && IsUpperHexLetter(c))) {
            s.push_back(c);
            continue;
        }
        cut = true;
        break;
    }
    if (cut) Box(HexBoxKind::Warning, kCutWarningText);

    if (s.empty()) {
        value_ = 0;
        Write(U"", 0);
        return;
    }

    const std::size_t firstSignificant = std::min(s.find_first_not_of(U'0'), s.size());
    const std::u32string_view digits = std::u32string_view(s).substr(firstSignificant);
    if (hex_) {
        if (digits.size() > 8) {
            Box(HexBoxKind::Error, kConversionErrorText);
            value_ = kIntMax;
        } else {
            std::uint64_t n = 0;
            for (char32_t c : digits) n = n * 16 + std::uint64_t(DigitOf(c));
            if (n > std::uint64_t(kIntMax)) {
                Box(HexBoxKind::Warning, kIntegerWarningText);
                value_ = kIntMax;
            } else {
                value_ = std::int32_t(n);
            }
        }
    } else {
        std::uint64_t n = 0;
        bool overflow = false;
        for (char32_t c : digits) {
            n = n * 10 + std::uint64_t(DigitOf(c));
            if (n > std::uint64_t(kIntMax)) {
                overflow = true;
                break;
            }
        }
        if (overflow) {
            Box(HexBoxKind::Error, kConversionErrorText);
            value_ = kIntMax;
        } else {
            value_ = std::int32_t(n);
        }
    }

    if (value_ > max_) value_ = max_;
    UpdateText();
    if (onChange) onChange();
}

std::optional<char32_t> HexValue::FilterChar(char32_t ch) const {
    if (hex_) ch = FoldHexLetter(ch);
    if ((ch >= 1 && ch <= 31) || IsDecDigit(ch) || (hex_ && IsUpperHexLetter(ch))) return ch;
    return std::nullopt;
}

bool HexValue::KeyDown(HexKey key) {
    switch (key) {
        case HexKey::PageUp:
            SetValue(max_);
            return false;
        case HexKey::PageDown:
            SetValue(min_);
            return false;
        case HexKey::Up:
            Step(true);
            return true;
        case HexKey::Down:
            Step(false);
            return true;
        case HexKey::Other:
            return false;
    }
    return false;
}

// Steps the digit right of the caret, carrying into the higher ones, and keeps
// the caret at the same distance from the end so repeated presses stay on the
// same place value.
void HexValue::Step(bool up) {
    const int d = int(text_.size()) - caret_ - 1;
    // Any step beyond the int32 range lands on a limit anyway; capping it keeps
    // the sum inside 64 bits.
    const std::int64_t step = std::min<std::int64_t>(DigitStep(d, hex_), std::int64_t(1) << 32);
    std::int64_t v = value_;
    if (up) {
        v = std::min<std::int64_t>(v + step, max_);
    } else {
        v = std::max<std::int64_t>(v - step, min_);
    }
    value_ = std::int32_t(v);
    std::u32string text = CanonicalText(value_, hex_);
    const int caret = std::max(int(text.size()) - d - 1, 0);
    Write(std::move(text), caret);
}

void HexValue::StepUp() {
    if (value_ < max_) {
        ++value_;
        UpdateText();
    }
}

void HexValue::StepDown() {
    if (value_ > min_) {
        --value_;
        UpdateText();
    }
}

std::int64_t HexValue::DigitStep(int d, bool hex) {
    if (d < 0) d = 0;
    const std::int64_t base = hex ? 16 : 10;
    std::int64_t r = 1;
    for (int i = 0; i < d; ++i) {
        // Any text the field holds is far shorter; saturate rather than overflow.
        if (r > std::numeric_limits<std::int64_t>::max() / base)
            return std::numeric_limits<std::int64_t>::max();
        r *= base;
    }
    return r;
}

std::u32string HexValue::CanonicalText(std::int32_t v, bool hex) {
    const std::string digits = IndexText(std::max(v, 0), hex);
    return {digits.begin(), digits.end()};
}

}  // namespace tarvis
