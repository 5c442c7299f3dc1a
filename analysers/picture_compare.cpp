#include "analysers/picture_compare.h"

// Std
#include <algorithm>
#include <cstdio>

namespace tarvis {

namespace {

// Whether any of the four colour values of a and b differ by more than tol.
// Branch-free, so that the row loops vectorise.
inline std::uint32_t Differs(std::uint32_t a, std::uint32_t b, std::uint32_t tol) {
    std::uint32_t any = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFFu, cb = (b >> shift) & 0xFFu;
        const std::uint32_t d = ca > cb ? ca - cb : cb - ca;
        any |= static_cast<std::uint32_t>(d > tol);
    }
    return any;
}

std::string Percent(std::size_t part, std::size_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%zu", whole == 0 ? std::size_t{0} : part * 100 / whole);
    return text;
}

PictureArea Whole(const Picture& p) {
    return {0, 0, p.width, p.height};
}

bool Inside(const PictureArea& a, int width, int height) {
    return a.x >= 0 && a.y >= 0 && a.width > 0 && a.height > 0 && a.x <= width - a.width &&
           a.y <= height - a.height;
}

std::size_t LiveInside(const PictureBaseline& b, const PictureArea& a) {
    std::size_t live = 0;
    const int w = b.reference.width;
    for (int y = a.y; y < a.y + a.height; ++y) {
        const std::uint8_t* row = b.live.data() + static_cast<std::size_t>(y) * w + a.x;
        for (int x = 0; x < a.width; ++x) live += row[x];
    }
    return live;
}

}  // namespace

BaselineResult MakeBaseline(std::span<const Picture> pictures, int tolerance) {
    BaselineResult result;
    if (pictures.size() < 2) {
        result.refusal = "Для образца нужны хотя бы два снимка окна.";
        return result;
    }
    const Picture& first = pictures.front();
    for (const Picture& p : pictures) {
        if (p.width != first.width || p.height != first.height) {
            result.refusal = "Окно программы при запусках на одном и том же файле вышло разного размера (" +
                             std::to_string(first.width) + " × " + std::to_string(first.height) + " и " +
                             std::to_string(p.width) + " × " + std::to_string(p.height) +
                             "): снимки сравнивать нельзя.";
            return result;
        }
    }
    if (first.width <= 0 || first.height <= 0) {
        result.refusal = "Окно программы не имеет размера: сравнивать нечего.";
        return result;
    }
    const std::size_t n = first.pixels.size();
    const auto tol = static_cast<std::uint32_t>(std::max(tolerance, 0));
    PictureBaseline& b = result.baseline;
    b.reference = first;
    b.live.assign(n, 0);
    for (std::size_t k = 1; k < pictures.size(); ++k) {
        const std::uint32_t* other = pictures[k].pixels.data();
        for (std::size_t i = 0; i < n; ++i)
            b.live[i] |= static_cast<std::uint8_t>(Differs(first.pixels[i], other[i], tol));
    }
    b.liveCount = static_cast<std::size_t>(std::count(b.live.begin(), b.live.end(), std::uint8_t{1}));
    result.refusal = AreaRefusal(b, {});
    return result;
}

std::string AreaRefusal(const PictureBaseline& baseline, const PictureArea& area) {
    const Picture& ref = baseline.reference;
    const PictureArea a = area.IsEmpty() ? Whole(ref) : area;
    if (!Inside(a, ref.width, ref.height)) return "Выбранная область выходит за края снимка окна.";
    const std::size_t total = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
    const std::size_t live = area.IsEmpty() ? baseline.liveCount : LiveInside(baseline, a);
    if (live * 2 <= total) return {};
    return std::string(area.IsEmpty() ? "Большая часть снимка окна" : "Большая часть выбранной области") +
           " (" + Percent(live, total) +
           "% точек) меняется сама по себе от запуска к запуску: по такой картинке не видно, исказились ли "
           "данные.";
}

std::size_t CountChangedPixels(const PictureBaseline& baseline, const Picture& picture,
                               const PictureCompareSettings& settings) {
    const Picture& ref = baseline.reference;
    const PictureArea a = settings.area.IsEmpty() ? Whole(ref) : settings.area;
    if (!Inside(a, ref.width, ref.height)) return 0;
    const auto tol = static_cast<std::uint8_t>(std::clamp(settings.tolerance, 0, 255));
    // Colour values first, as bytes, then the pixels they make up: two plain
    // loops the compiler turns into vector code, where one loop over the
    // channels of each pixel stays scalar.
    std::vector<std::uint32_t> flags(static_cast<std::size_t>(a.width));
    std::size_t changed = 0;
    for (int y = a.y; y < a.y + a.height; ++y) {
        const std::size_t at =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(ref.width) + static_cast<std::size_t>(a.x);
        const auto* r = reinterpret_cast<const std::uint8_t*>(ref.pixels.data() + at);
        const auto* p = reinterpret_cast<const std::uint8_t*>(picture.pixels.data() + at);
        auto* f = reinterpret_cast<std::uint8_t*>(flags.data());
        const std::size_t values = flags.size() * sizeof(std::uint32_t);
        for (std::size_t i = 0; i < values; ++i) {
            const std::uint8_t hi = std::max(r[i], p[i]), lo = std::min(r[i], p[i]);
            f[i] = static_cast<std::uint8_t>(hi - lo) > tol ? 1 : 0;
        }
        const std::uint8_t* live = baseline.live.data() + at;
        std::uint32_t rowChanged = 0;
        for (std::size_t x = 0; x < flags.size(); ++x)
            rowChanged += static_cast<std::uint32_t>(flags[x] != 0) & (live[x] ^ 1u);
        changed += rowChanged;
    }
    return changed;
}

std::uint8_t PictureVerdict(const PictureBaseline& baseline, const Picture& picture,
                            const PictureCompareSettings& settings) {
    if (picture.width != baseline.reference.width || picture.height != baseline.reference.height ||
        picture.pixels.size() != baseline.reference.pixels.size())
        return kVerdictParalysed;
    return CountChangedPixels(baseline, picture, settings) > settings.minChanged ? kVerdictDistorted
                                                                                 : kVerdictNotShown;
}

}  // namespace tarvis
