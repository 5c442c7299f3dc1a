#pragma once
// Std
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvis {

enum class HexBoxKind { Warning, Error };

// The boxes the field asks its host to show, word for word.
inline constexpr std::u32string_view kCutWarningText =
    U"Введённая строка содержит недопустимые символы! Строка будет урезана до места их появления.";
inline constexpr std::u32string_view kIntegerWarningText =
    U"Вы попытались ввести число, превышающее верхнюю границу типа Integer. Число будет автоматически "
    U"изменено до данного значения (2 147 483 647).";
inline constexpr std::u32string_view kConversionErrorText =
    U"Зафиксирован сбой на этапе перевода строки цифр в число. Быстрее всего Вы попытались ввести число, "
    U"превышающее верхнюю границу типа Integer. Число изменено до данного значения (2 147 483 647).\r\r"
    U"Если причина не в этом, то просьба связаться с разработчиком.";

// Keys the field handles itself before the edit control sees them.
enum class HexKey { PageUp, PageDown, Up, Down, Other };

// The value behind a hex/decimal field: value, limits, number system, and a
// mirror of the edit control's text and caret. It never shows anything: boxes,
// text writes and change notifications go to the host through callbacks, so
// the host can show a box while its control still holds the uncorrected text.
class HexValue {
public:
    using BoxSink = std::function<void(HexBoxKind, std::u32string_view)>;
    using Notify = std::function<void()>;

    // Called before the text is corrected; the host shows the box modally.
    BoxSink onBox;
    // Called after every write of text or caret by the model itself.
    Notify onWrite;
    // Raised at the end of change handling, never for an empty text.
    Notify onChange;

public:  // properties
    // Reading lifts a value typed below the lower limit and re-renders an
    // emptied text, which is why it is not const.
    std::int32_t Value();
    void SetValue(std::int32_t v);
    std::int32_t ValueMax() const { return max_; }
    void SetValueMax(std::int32_t v);
    std::int32_t ValueMin() const { return min_; }
    void SetValueMin(std::int32_t v);
    bool ShowHex() const { return hex_; }
    void SetShowHex(bool hex);

public:  // the edit control's mirror
    const std::u32string& Text() const { return text_; }
    int Caret() const { return caret_; }
    // The host reports where its caret (or selection start) is.
    void SetCaret(int caret);
    // The host reports a change of its text (typing, deleting, pasting, a
    // foreign write); change handling runs on it.
    void TextChanged(std::u32string text, int caret);
    void UpdateText();

public:  // input
    // The typed character as the edit control should receive it, or nothing
    // when it is rejected (the host beeps then).
    std::optional<char32_t> FilterChar(char32_t ch) const;
    // Returns true when the key was consumed.
    bool KeyDown(HexKey key);
    void StepUp();
    void StepDown();

    // 16^d or 10^d; d = -1 counts as 0.
    static std::int64_t DigitStep(int d, bool hex);
    static std::u32string CanonicalText(std::int32_t v, bool hex);

private:
    void HandleChange();
    void Write(std::u32string text, int caret);
    void Step(bool up);
    void Box(HexBoxKind kind, std::u32string_view text) {
        if (onBox) onBox(kind, text);
    }

    std::int32_t max_ = 0;
    std::int32_t value_ = 0;
    std::int32_t min_ = 0;
    bool hex_ = false;
    std::u32string text_ = U"0";
    int caret_ = 0;
};

}  // namespace tarvis
