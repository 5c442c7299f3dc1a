// lib
#include "core/hash.h"
// Std
#include <new>
// xxHash
#include <xxhash.h>

namespace tarvis {

std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

HashStream::HashStream() : state_(XXH3_createState()) {
    if (!state_) throw std::bad_alloc();
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

HashStream::~HashStream() {
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void HashStream::Add(std::span<const std::uint8_t> bytes) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), bytes.data(), bytes.size());
}

std::uint64_t HashStream::Sum() const {
    return XXH3_64bits_digest(static_cast<XXH3_state_t*>(state_));
}

}  // namespace tarvis
