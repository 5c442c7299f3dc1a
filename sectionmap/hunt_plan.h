#pragma once
// The order of an automatic hunt. The range is split into pieces; each level
// corrupts its pieces one by one, and every piece that came out distorted
// (and, when asked, every paralysed one) is split again for the next level,
// down to the smallest piece. The plan keeps no record of its own: started
// over a map that already holds verdicts, it goes on where those end.

// lib
#include "sectionmap/section_map.h"

// Std
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvis {

struct HuntSettings {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    std::int32_t Pieces = 16;       // parts per split, 2..4096
    std::int32_t Smallest = 0x400;  // no part is split below this length
    bool SplitParalysed = false;    // split pieces that paralysed the file as well
};

inline constexpr std::int32_t kMinHuntPieces = 2;
inline constexpr std::int32_t kMaxHuntPieces = 4096;

// The first failing check's text, or nothing when a hunt can run over a file
// of fileLength bytes.
std::optional<std::string> CheckHuntSettings(const HuntSettings& settings, std::int32_t fileLength);

struct HuntPiece {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    std::int64_t Length() const { return std::int64_t{Last} - First + 1; }
    bool operator==(const HuntPiece&) const = default;
};

// The parts of piece for the next level: as many as pieces allows while none
// is shorter than smallest, as even as can be, the longer ones first. A piece
// shorter than twice smallest has no two such parts and is split no further:
// it comes back alone.
std::vector<HuntPiece> SplitPiece(const HuntPiece& piece, std::int32_t pieces, std::int32_t smallest);

class HuntPlan {
public:
    // Reads what map already holds over the range: a piece covered by one
    // verdict counts as judged, a piece with several verdicts (and none
    // missing) as judged and split. Where the map cannot tell a piece that
    // came out distorted from an unjudged part of a distorted piece, the
    // piece is judged again, unless a later piece or a deeper level shows
    // that the hunt went past it.
    HuntPlan(const HuntSettings& settings, const TDiagram& map);

    // The piece to corrupt next; nothing once the hunt is over.
    std::optional<HuntPiece> Next() const;
    // The verdict on Next(): 1..7, or 0 to pass it by unjudged.
    void Judged(std::uint8_t verdict);

    bool Done() const { return cursor_ >= level_.size(); }
    // 1 for the pieces of the range itself.
    int Level() const { return levelNumber_; }
    // Pieces of the current level still to corrupt, Next() included.
    std::size_t PiecesLeft() const { return left_; }
    // Pieces of the current level, judged or not.
    std::size_t LevelSize() const { return level_.size(); }
    // The smallest pieces judged distorted so far, in the order of the file.
    std::vector<HuntPiece> Found() const;

private:
    struct Slot {
        HuntPiece Piece;
        std::uint8_t Code = 0;       // the verdict; 0 while unjudged
        bool Mixed = false;          // judged and split before: the map holds several verdicts
        std::uint8_t Inherited = 0;  // bit c: code c may be the parent's rather than the piece's
    };
    using Slots = std::vector<Slot>;

    bool Splits(const Slot& slot) const;
    Slots Children(const Slots& level) const;
    void Classify(Slots& level, const TDiagram& map) const;
    void Settle();
    void Advance();

    HuntSettings settings_;
    Slots level_;
    int levelNumber_ = 1;
    std::size_t cursor_ = 0;
    std::size_t left_ = 0;
    std::vector<HuntPiece> found_;
};

}  // namespace tarvis
