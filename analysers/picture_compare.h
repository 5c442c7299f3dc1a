#pragma once
// Tells whether a picture of the external program's window shows the same
// as the pictures taken of the file as it was opened, leaving out what the
// program changes by itself (an animation, a clock).

// Std
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvis {

// A picture as width × height pixels, row after row, each 0xAARRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Picture&) const = default;
};

// A rectangle of a picture in pixels; an empty one stands for the whole picture.
struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PictureArea&) const = default;
};

// The reference picture and the pixels that changed by themselves between
// the pictures it was made of.
struct PictureBaseline {
    Picture reference;
    std::vector<std::uint8_t> live;  // 1 for a pixel left out of every comparison
    std::size_t liveCount = 0;
};

// How far a pixel may move before it counts, and how many must.
struct PictureCompareSettings {
    int tolerance = 1;           // per colour value; a difference up to this much does not count
    std::size_t minChanged = 8;  // more changed stable pixels than this make a distortion
    PictureArea area;            // compared alone when not empty
};

// A baseline, or why none can be made of these pictures.
struct BaselineResult {
    PictureBaseline baseline;
    std::string refusal;  // empty when the baseline can be used
};

// Makes the baseline of two or more pictures of the unchanged file: a pixel
// that differs between any of them by more than the tolerance is live. Refused
// when the pictures differ in size or most of the picture is live; in the
// second case the baseline is still made, so that an area of it that holds
// still can be chosen.
BaselineResult MakeBaseline(std::span<const Picture> pictures, int tolerance);

// Why the baseline cannot be compared over this area (the whole picture when
// empty): it lies outside the picture or most of it is live. Empty when it can.
std::string AreaRefusal(const PictureBaseline& baseline, const PictureArea& area);

// The stable pixels of the area that differ from the reference by more than
// the tolerance in some colour value. The picture must have the reference's size.
std::size_t CountChangedPixels(const PictureBaseline& baseline, const Picture& picture,
                               const PictureCompareSettings& settings);

// A cycle's verdict code from its picture: 1 "Искомые данные исказились" when
// more stable pixels changed than the minimum, 2 "Искомые данные не
// проявились" otherwise, 3 "Работа файла парализована" for a picture of
// another size, an error box in place of the program's window.
std::uint8_t PictureVerdict(const PictureBaseline& baseline, const Picture& picture,
                            const PictureCompareSettings& settings);

inline constexpr std::uint8_t kVerdictDistorted = 1;
inline constexpr std::uint8_t kVerdictNotShown = 2;
inline constexpr std::uint8_t kVerdictParalysed = 3;

}  // namespace tarvis
