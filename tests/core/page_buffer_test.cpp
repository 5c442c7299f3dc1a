// lib
#include "core/page_buffer.h"
#include "core/study_file.h"
#include "temp_dir.h"
// Std
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;
using namespace tarvis::testing_support;

namespace {

// The process's mapped size in KiB, from the kernel's own account.
long MappedKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

TEST(PageBufferTest, BuffersOnBothSidesOfTheThresholdHoldTheirBytes) {
    const std::size_t sizes[] = {1,
                                 4096,
                                 kPageBufferThreshold - 1,
                                 kPageBufferThreshold,
                                 kPageBufferThreshold + 1,
                                 kPageBufferThreshold + 5 * kHugePageSize + 77};
    for (std::size_t size : sizes) {
        auto* p = static_cast<std::uint8_t*>(AllocatePageBuffer(size));
        ASSERT_NE(p, nullptr) << size;
        // Huge pages need the buffer to start on a huge page boundary.
        if (size >= kPageBufferThreshold) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHugePageSize, 0u) << size;
        }
        std::memset(p, 0xA5, size);
        EXPECT_EQ(p[0], 0xA5) << size;
        EXPECT_EQ(p[size - 1], 0xA5) << size;
        FreePageBuffer(p, size);
    }
}

TEST(PageBufferTest, FreeingReturnsTheWholeMapping) {
    // A mapping left behind per buffer (the cut-off ends, a rounded length)
    // would add up over many cycles.
    const std::size_t size = kPageBufferThreshold + kHugePageSize / 2;
    const long before = MappedKiB();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 20; ++i) {
        void* p = AllocatePageBuffer(size);
        static_cast<std::uint8_t*>(p)[size - 1] = 1;
        FreePageBuffer(p, size);
    }
    EXPECT_LT(MappedKiB() - before, static_cast<long>(kHugePageSize / 1024));
}

TEST(PageBufferTest, LargeFileOpensWithEveryByte) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(kPageBufferThreshold + kHugePageSize + 999);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 20));
    const std::string path = dir.File("large.bin");
    WriteFile(path, bytes);
    StudyFile study;
    ASSERT_TRUE(study.OpenStudyFile(path).ok());
    ASSERT_EQ(study.OriginalBytes.size(), bytes.size());
    EXPECT_EQ(std::memcmp(study.OriginalBytes.data(), bytes.data(), bytes.size()), 0);
    EXPECT_FALSE(study.IsFileChanged());
}

}  // namespace
