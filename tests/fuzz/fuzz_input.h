#pragma once
// Std
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace tarvis::fuzz {

// The fuzzer's bytes read as a stream of small values; past the end every
// read gives 0, so any input decodes to something.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Left() const { return size_ - pos_; }

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t U32() { return std::uint32_t{U16()} | std::uint32_t{U16()} << 16; }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    std::span<const std::uint8_t> Rest() {
        const std::span<const std::uint8_t> rest(data_ + std::min(pos_, size_), Left());
        pos_ = size_;
        return rest;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A broken property ends the run: the fuzzer keeps the input as a crash and
// the corpus run fails.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

}  // namespace tarvis::fuzz

#define TARVIS_FUZZ_CHECK(cond) ((cond) ? void(0) : ::tarvis::fuzz::Fail(#cond, __FILE__, __LINE__))
