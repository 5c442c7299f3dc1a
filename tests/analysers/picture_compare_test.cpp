// lib
#include "analysers/picture_compare.h"

// Std
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace tarvis {
namespace {

constexpr int W = 40, H = 30;

// A picture with a little of everything: a gradient, so that every colour
// value of every channel takes part.
Picture Scene() {
    Picture p{W, H, std::vector<std::uint32_t>(static_cast<std::size_t>(W) * H)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.pixels[static_cast<std::size_t>(y) * W + x] =
                0xFF000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 8) << 8 | std::uint32_t(x + y);
    return p;
}

// Paints a rectangle with colour.
Picture Painted(Picture p, PictureArea a, std::uint32_t colour) {
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x)
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = colour;
    return p;
}

// Adds step to one channel (0 blue .. 3 alpha) of every pixel of the area.
Picture Shifted(Picture p, PictureArea a, int channel, int step) {
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x) {
            std::uint32_t& px = p.pixels[static_cast<std::size_t>(y) * p.width + x];
            const int shift = channel * 8;
            const int value = std::clamp(int((px >> shift) & 0xFF) + step, 0, 255);
            px = (px & ~(0xFFu << shift)) | std::uint32_t(value) << shift;
        }
    return p;
}

// The live part of every baseline below: a clock in the corner.
constexpr PictureArea kClock{30, 0, 10, 4};

PictureBaseline Baseline() {
    const std::array pictures{Painted(Scene(), kClock, 0xFF101010), Painted(Scene(), kClock, 0xFFE0E0E0)};
    BaselineResult made = MakeBaseline(pictures, 1);
    EXPECT_EQ(made.refusal, "");
    EXPECT_EQ(made.baseline.liveCount, std::size_t(kClock.width * kClock.height));
    return made.baseline;
}

struct VerdictCase {
    const char* name;
    Picture picture;
    PictureCompareSettings settings;
    std::uint8_t verdict;
    std::size_t changed;
};

TEST(PictureCompareTest, Verdicts) {
    const PictureBaseline baseline = Baseline();
    const PictureCompareSettings plain{1, 8, {}};
    const PictureArea nine{5, 5, 3, 3}, ten{5, 5, 5, 2};
    const VerdictCase cases[] = {
        {"the very picture", baseline.reference, plain, kVerdictNotShown, 0},
        {"the clock at another time", Painted(baseline.reference, kClock, 0xFF7F0000), plain,
         kVerdictNotShown, 0},
        {"changed in stable pixels", Painted(baseline.reference, {0, 10, 20, 10}, 0xFF0000FF), plain,
         kVerdictDistorted, 200},
        {"one more changed pixel than the minimum", Painted(baseline.reference, nine, 0xFF0000FF), plain,
         kVerdictDistorted, 9},
        {"as many changed pixels as the minimum", Painted(baseline.reference, {5, 5, 4, 2}, 0xFF0000FF),
         plain, kVerdictNotShown, 8},
        {"a step of 1 in each channel", Shifted(baseline.reference, {0, 0, W, H}, 1, 1), plain,
         kVerdictNotShown, 0},
        {"a step of 1 in blue downwards", Shifted(baseline.reference, {0, 10, W, 20}, 0, -1), plain,
         kVerdictNotShown, 0},
        {"a step of 2 in green", Shifted(baseline.reference, {0, 10, W, 1}, 1, 2), plain, kVerdictDistorted,
         W},
        {"a step of 2 within a tolerance of 2",
         Shifted(baseline.reference, {0, 10, W, 1}, 1, 2),
         {2, 8, {}},
         kVerdictNotShown,
         0},
        {"alpha counts as well", Shifted(baseline.reference, ten, 3, -9), plain, kVerdictDistorted, 10},
        {"a change outside the area",
         Painted(baseline.reference, {0, 20, W, 10}, 0xFF0000FF),
         {1, 8, {0, 0, W, 20}},
         kVerdictNotShown,
         0},
        {"a change inside the area",
         Painted(baseline.reference, {0, 18, W, 12}, 0xFF0000FF),
         {1, 8, {0, 0, W, 20}},
         kVerdictDistorted,
         std::size_t{2} * W},
        {"the area's last column and row",
         Painted(baseline.reference, {39, 29, 1, 1}, 0xFF0000FF),
         {1, 0, {30, 20, 10, 10}},
         kVerdictDistorted,
         1},
        {"another size: an error box", Painted(Picture{20, 10, std::vector<std::uint32_t>(200)}, {}, 0),
         plain, kVerdictParalysed, 0},
        {"the same count of pixels in another shape",
         Picture{H, W, std::vector<std::uint32_t>(baseline.reference.pixels)}, plain, kVerdictParalysed, 0},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureVerdict(baseline, c.picture, c.settings), c.verdict);
        if (c.verdict != kVerdictParalysed) {
            EXPECT_EQ(CountChangedPixels(baseline, c.picture, c.settings), c.changed);
        }
    }
}

TEST(PictureCompareTest, LivePixelsAreLeftOutWhereverTheyAre) {
    // Live pixels scattered over the picture, every other one.
    Picture a = Scene(), b = Scene();
    for (std::size_t i = 0; i < b.pixels.size(); i += 2) b.pixels[i] ^= 0x00FFFFFF;
    const std::array pictures{a, b};
    const BaselineResult made = MakeBaseline(pictures, 1);
    EXPECT_EQ(made.refusal, "");  // exactly a half: not yet most
    Picture all = Scene();
    for (auto& px : all.pixels) px ^= 0x00808080;
    EXPECT_EQ(CountChangedPixels(made.baseline, all, {}), a.pixels.size() / 2);
    EXPECT_EQ(PictureVerdict(made.baseline, all, {}), kVerdictDistorted);
}

TEST(PictureCompareTest, BaselineOfThreePicturesTakesEveryChange) {
    const std::array pictures{Scene(), Painted(Scene(), {0, 0, 2, 2}, 0),
                              Painted(Scene(), {10, 10, 3, 1}, 0)};
    const BaselineResult made = MakeBaseline(pictures, 1);
    EXPECT_EQ(made.refusal, "");
    EXPECT_EQ(made.baseline.liveCount, 7u);
    const Picture both = Painted(Painted(Scene(), {0, 0, 2, 2}, 0xFFFFFFFF), {10, 10, 3, 1}, 0xFFFFFFFF);
    EXPECT_EQ(CountChangedPixels(made.baseline, both, {1, 0, {}}), 0u);
}

struct RefusalCase {
    const char* name;
    std::vector<Picture> pictures;
    std::string refusal;  // a part of the text
};

TEST(PictureCompareTest, BaselineRefusals) {
    const PictureArea most{0, 0, W, H / 2 + 1};
    const RefusalCase cases[] = {
        {"most of the picture changes by itself",
         {Scene(), Painted(Scene(), most, 0)},
         "Большая часть снимка"},
        {"the whole picture changes", {Scene(), Painted(Scene(), {0, 0, W, H}, 0)}, "(100% точек)"},
        {"another size in the second run",
         {Scene(), Painted(Picture{W, H - 1, std::vector<std::uint32_t>(std::size_t{W} * (H - 1))}, {}, 0)},
         "(40 × 30 и 40 × 29)"},
        {"one picture only", {Scene()}, "хотя бы два"},
        {"no size at all", {Picture{}, Picture{}}, "не имеет размера"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BaselineResult made = MakeBaseline(c.pictures, 1);
        EXPECT_NE(made.refusal.find(c.refusal), std::string::npos) << made.refusal;
    }
}

TEST(PictureCompareTest, AnAreaThatHoldsStillCanBeComparedWhereTheWholeCannot) {
    // The top 16 rows of 30 change by themselves: the whole is refused, the
    // rows below are not, and a still area that only touches the live part is
    // refused once the live part is most of it.
    const std::array pictures{Scene(), Painted(Scene(), {0, 0, W, 16}, 0)};
    const BaselineResult made = MakeBaseline(pictures, 1);
    ASSERT_NE(made.refusal, "");
    EXPECT_EQ(AreaRefusal(made.baseline, {}), made.refusal);
    EXPECT_EQ(AreaRefusal(made.baseline, {0, 16, W, 14}), "");
    EXPECT_EQ(AreaRefusal(made.baseline, {0, 14, W, 4}), "");  // half live
    EXPECT_NE(AreaRefusal(made.baseline, {0, 13, W, 4}), "");  // three quarters live
    const Picture below = Painted(Scene(), {0, 20, W, 1}, 0);
    EXPECT_EQ(PictureVerdict(made.baseline, below, {1, 8, {0, 16, W, 14}}), kVerdictDistorted);
    for (const PictureArea outside : {PictureArea{-1, 0, 5, 5}, PictureArea{36, 0, 5, 5},
                                      PictureArea{0, 26, 5, 5}, PictureArea{0, 0, W + 1, 1}})
        EXPECT_NE(AreaRefusal(made.baseline, outside).find("за края"), std::string::npos);
}

}  // namespace
}  // namespace tarvis
