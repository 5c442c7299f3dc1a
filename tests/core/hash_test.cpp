// The hash whose values the journal's records and the kept maps hold: the
// same value for the same bytes in every build, whole or piece by piece.
// lib
#include "core/hash.h"
// Std
#include <string_view>
#include <vector>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

std::span<const std::uint8_t> Text(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Values written to disk by earlier versions: a change here leaves every
// record and kept map on disk unreadable.
TEST(HashTest, KeepsTheValuesOnDisk) {
    const std::vector<std::uint8_t> long_ = Bytes(1000);
    EXPECT_EQ(HashBytes({}), 0x2d06800538d394c2u);
    EXPECT_EQ(HashBytes(Text("/home/user/cart.nes")), 0x4ce6ead1ce3e2050u);
    EXPECT_EQ(HashBytes(long_), 0x6c4f14bd97bd9e82u);
    EXPECT_EQ(HashBytes(long_, 0x5eed), 0x2004964abc89fb8au);
}

TEST(HashTest, PiecesGiveTheWholesValue) {
    const std::vector<std::uint8_t> bytes = Bytes(1000);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{240}, std::size_t{999}}) {
        HashStream stream;
        stream.Add(std::span(bytes).first(cut));
        stream.Add(std::span(bytes).subspan(cut));
        EXPECT_EQ(stream.Sum(), HashBytes(bytes)) << "cut at " << cut;
    }
}

}  // namespace
