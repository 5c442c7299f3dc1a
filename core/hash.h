#pragma once
// The one hash of the program's files on disk: XXH3, 64 bits. Records of the
// journal, its counter, the kept maps and their names all hold its values,
// so its seed and input stay as they are.

// Std
#include <cstdint>
#include <span>

namespace tarvis {

std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

// The same hash (seed 0) of bytes given piece by piece.
class HashStream {
public:
    HashStream();
    ~HashStream();
    HashStream(const HashStream&) = delete;
    HashStream& operator=(const HashStream&) = delete;
    void Add(std::span<const std::uint8_t> bytes);
    std::uint64_t Sum() const;

private:
    void* state_;
};

}  // namespace tarvis
