// lib
#include "core/mapped_compare.h"
#include "temp_dir.h"
// Std
#include <cstring>
#include <optional>
#include <vector>
// POSIX
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;
using namespace tarvis::testing_support;

namespace {

constexpr std::size_t kSize = std::size_t{64} * 1024;

class MappedCompareTest : public testing::Test {
protected:
    void SetUp() override {
        bytes_.resize(kSize);
        for (std::size_t i = 0; i < kSize; ++i) bytes_[i] = static_cast<std::uint8_t>(i * 7);
        WriteFile(dir_.File("image.bin"), bytes_);
        fd_ = ::open(dir_.File("image.bin").c_str(), O_RDWR);
        ASSERT_GE(fd_, 0);
        mapped_ = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd_, 0);
        ASSERT_NE(mapped_, MAP_FAILED);
    }
    void TearDown() override {
        ::munmap(mapped_, kSize);
        ::close(fd_);
    }

    TempDir dir_;
    std::vector<std::uint8_t> bytes_;
    int fd_ = -1;
    void* mapped_ = nullptr;
};

TEST_F(MappedCompareTest, EqualAndDifferingBytes) {
    EXPECT_FALSE(MappedBytesDiffer(mapped_, bytes_.data(), kSize));
    bytes_[kSize - 1] ^= 1;
    EXPECT_TRUE(MappedBytesDiffer(mapped_, bytes_.data(), kSize));
}

// The external program may cut the file while it is compared: the pages past
// the new end raise SIGBUS, which must read as "changed", not end the program.
TEST_F(MappedCompareTest, FileShortenedWhileMappedCountsAsDifferent) {
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    EXPECT_TRUE(MappedBytesDiffer(mapped_, bytes_.data(), kSize));
    // The guard is gone afterwards and a second compare behaves the same.
    EXPECT_TRUE(MappedBytesDiffer(mapped_, bytes_.data(), kSize));
}

// Offset 4097 starts inside the second page: look sees the bytes from there
// and its answer comes back.
TEST_F(MappedCompareTest, LookSeesTheBytesAtTheOffset) {
    const auto same = [&](const std::uint8_t* b) { return std::memcmp(b, bytes_.data() + 4097, 100) == 0; };
    EXPECT_EQ(LookAtMappedBytes(fd_, 4097, 100, same), std::optional<bool>(true));
    bytes_[4097 + 99] ^= 1;
    EXPECT_EQ(LookAtMappedBytes(fd_, 4097, 100, same), std::optional<bool>(false));
}

// Cut while look reads the bytes it would find equal: the look ends at the
// bus error and counts as false.
TEST_F(MappedCompareTest, FileShortenedDuringALookAnswersFalse) {
    const auto cutThenRead = [&](const std::uint8_t* b) {
        return ::ftruncate(fd_, 0) == 0 && std::memcmp(b, bytes_.data(), kSize) == 0;
    };
    EXPECT_EQ(LookAtMappedBytes(fd_, 0, kSize, cutThenRead), std::optional<bool>(false));
    EXPECT_EQ(LookAtMappedBytes(fd_, 0, kSize, cutThenRead), std::optional<bool>(false));
}

}  // namespace
