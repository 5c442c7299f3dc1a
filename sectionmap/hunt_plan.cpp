// lib
#include "sectionmap/hunt_plan.h"

// Std
#include <algorithm>

namespace tarvis {

namespace {

constexpr std::uint8_t kDistorted = 1;
constexpr std::uint8_t kParalysed = 3;

constexpr std::uint8_t Bit(std::uint8_t code) {
    return code < 8 ? static_cast<std::uint8_t>(1u << code) : 0;
}

// The verdicts that make a piece split.
constexpr std::uint8_t SplittingCodes(bool splitParalysed) {
    return static_cast<std::uint8_t>(Bit(kDistorted) | (splitParalysed ? Bit(kParalysed) : 0));
}

// What the map holds over a piece.
struct Cover {
    bool Unexamined = false;  // some byte has no verdict (or lies off the map)
    bool Mixed = false;       // more than one verdict
    std::uint8_t Code = 0;    // the one verdict otherwise
};

Cover Scan(const TDiagram& map, const HuntPiece& piece) {
    Cover out;
    if (map.size() < 2 || map.front().Start > piece.First || map.back().Start <= piece.Last) {
        out.Unexamined = true;
        return out;
    }
    // The section holding the piece's first byte: the last entry starting at or before it.
    auto it = std::upper_bound(map.begin(), map.end() - 1, piece.First,
                               [](std::int32_t at, const TDiagramEntry& e) { return at < e.Start; });
    --it;
    bool first = true;
    for (; it != map.end() - 1 && it->Start <= piece.Last; ++it) {
        if (it->Code == 0) out.Unexamined = true;
        if (first)
            out.Code = it->Code;
        else if (it->Code != out.Code)
            out.Mixed = true;
        first = false;
    }
    return out;
}

}  // namespace

std::optional<std::string> CheckHuntSettings(const HuntSettings& s, std::int32_t fileLength) {
    if (fileLength <= 0) return "Нет открытого файла.";
    if (s.First < 0 || s.First > s.Last || s.Last >= fileLength)
        return "Границы изменяемого участка выставлены некорректно. Пожалуйста, поправьте.";
    if (s.Pieces < kMinHuntPieces || s.Pieces > kMaxHuntPieces)
        return "Число частей должно быть от 2 до 4096.";
    if (s.Smallest < 1) return "Наименьший участок должен быть длиной не меньше одного байта.";
    return std::nullopt;
}

std::vector<HuntPiece> SplitPiece(const HuntPiece& piece, std::int32_t pieces, std::int32_t smallest) {
    const std::int64_t length = piece.Length();
    const std::int64_t count = std::min<std::int64_t>(std::max(pieces, 1), length / std::max(smallest, 1));
    if (count < 2) return {piece};
    const std::int64_t base = length / count;
    const std::int64_t longer = length % count;
    std::vector<HuntPiece> parts;
    parts.reserve(static_cast<std::size_t>(count));
    std::int64_t start = piece.First;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t partLength = base + (i < longer ? 1 : 0);
        parts.push_back(
            {static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + partLength - 1)});
        start += partLength;
    }
    return parts;
}

HuntPlan::HuntPlan(const HuntSettings& settings, const TDiagram& map) : settings_(settings) {
    const HuntPiece range{settings.First, settings.Last};
    // The range stands as the parent of the first level: one verdict over
    // all of it may be older than the hunt, and several are the hunt's own,
    // left by a level that split.
    const Cover whole = Scan(map, range);
    const std::uint8_t inherited = whole.Unexamined ? 0
                                   : whole.Mixed    ? SplittingCodes(settings.SplitParalysed)
                                                    : Bit(whole.Code);
    for (const HuntPiece& p : SplitPiece(range, settings.Pieces, settings.Smallest))
        level_.push_back({p, 0, false, inherited});

    const auto evidence = [](const Slot& s) {
        return s.Mixed || (s.Code != 0 && !(s.Inherited & Bit(s.Code)));
    };
    for (;;) {
        Classify(level_, map);
        // Pieces are judged in order, so whatever lies before the last piece
        // that shows its own verdict was judged too.
        std::size_t past = 0;
        for (std::size_t i = 0; i < level_.size(); ++i)
            if (evidence(level_[i])) past = i + 1;
        bool ambiguousTail = false;
        for (std::size_t i = past; i < level_.size(); ++i)
            if (level_[i].Code != 0 && !level_[i].Mixed) ambiguousTail = true;
        if (ambiguousTail) {
            // Levels follow one another whole: any own verdict deeper down
            // means this level was done.
            Slots next = Children(level_);
            Classify(next, map);
            if (std::none_of(next.begin(), next.end(), evidence))
                for (std::size_t i = past; i < level_.size(); ++i)
                    if (!level_[i].Mixed) level_[i].Code = 0;
        }
        if (std::any_of(level_.begin(), level_.end(), [](const Slot& s) { return s.Code == 0 && !s.Mixed; }))
            break;
        Settle();
        if (level_.empty()) break;
    }
    cursor_ = 0;
    left_ = 0;
    for (const Slot& s : level_)
        if (s.Code == 0 && !s.Mixed) ++left_;
    while (cursor_ < level_.size() && (level_[cursor_].Code != 0 || level_[cursor_].Mixed)) ++cursor_;
}

std::optional<HuntPiece> HuntPlan::Next() const {
    if (Done()) return std::nullopt;
    return level_[cursor_].Piece;
}

void HuntPlan::Judged(std::uint8_t verdict) {
    if (Done()) return;
    level_[cursor_].Code = verdict;
    Advance();
}

std::vector<HuntPiece> HuntPlan::Found() const {
    std::vector<HuntPiece> out = found_;
    std::sort(out.begin(), out.end(),
              [](const HuntPiece& a, const HuntPiece& b) { return a.First < b.First; });
    return out;
}

bool HuntPlan::Splits(const Slot& slot) const {
    const bool wanted =
        slot.Mixed || slot.Code == kDistorted || (slot.Code == kParalysed && settings_.SplitParalysed);
    return wanted && SplitPiece(slot.Piece, settings_.Pieces, settings_.Smallest).size() > 1;
}

HuntPlan::Slots HuntPlan::Children(const Slots& level) const {
    Slots next;
    for (const Slot& s : level) {
        if (!Splits(s)) continue;
        // A piece split before with several verdicts under it: its own verdict
        // was one of those that split.
        const std::uint8_t inherited = s.Mixed ? SplittingCodes(settings_.SplitParalysed) : Bit(s.Code);
        for (const HuntPiece& p : SplitPiece(s.Piece, settings_.Pieces, settings_.Smallest))
            next.push_back({p, 0, false, inherited});
    }
    return next;
}

void HuntPlan::Classify(Slots& level, const TDiagram& map) const {
    for (Slot& s : level) {
        const Cover c = Scan(map, s.Piece);
        s.Mixed = !c.Unexamined && c.Mixed;
        s.Code = c.Unexamined || c.Mixed ? 0 : c.Code;
    }
}

// The current level is judged: its smallest distorted pieces are found, the
// rest to split make the next level.
void HuntPlan::Settle() {
    for (const Slot& s : level_)
        if (s.Code == kDistorted && !Splits(s)) found_.push_back(s.Piece);
    Slots next = Children(level_);
    level_ = std::move(next);
    cursor_ = 0;
    left_ = level_.size();
    if (!level_.empty()) ++levelNumber_;
}

void HuntPlan::Advance() {
    if (left_ > 0) --left_;
    ++cursor_;
    while (cursor_ < level_.size() && (level_[cursor_].Code != 0 || level_[cursor_].Mixed)) ++cursor_;
    if (cursor_ < level_.size()) return;
    Settle();
}

}  // namespace tarvis
