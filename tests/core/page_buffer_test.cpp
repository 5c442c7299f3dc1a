// lib
#include "core/page_buffer.h"
#include "core/study_file.h"
#include "temp_dir.h"
// Std
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
// GoogleTest
#include <gtest/gtest.h>
// POSIX
#include <sys/mman.h>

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

// Whether the kernel marks the mapping that holds the address for huge pages
// (the "hg" flag of its VmFlags line in smaps).
bool AdvisedForHugePages(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + ' ').find(" hg ") != std::string::npos;
        }
    }
    return false;
}

bool KernelHasHugePages() {
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(enabled, modes) && modes.find("[never]") == std::string::npos;
}

TEST(PageBufferTest, HugePageAdviceCoversOnlyTheWholePagesOfABlock) {
    if (!KernelHasHugePages()) GTEST_SKIP() << "the kernel offers no transparent huge pages";
    constexpr std::size_t huge = kHugePageSize, small = 4096;
    struct Case {
        std::size_t offset, bytes;             // the block, from the start of four aligned huge pages
        std::size_t firstAdvised, endAdvised;  // the huge pages advised, none when equal
    };
    const Case cases[] = {
        {0, 4 * huge, 0, 4},     {small, 3 * huge, 1, 3}, {small, 3 * huge - small, 1, 3},
        {0, huge - small, 0, 0}, {small, huge, 0, 0},     {huge, 2 * huge + small, 1, 3},
    };
    for (const Case& c : cases) {
        // Six huge pages mapped, the four inside aligned; the outer two only
        // leave room for the alignment.
        void* mapped = ::mmap(nullptr, 6 * huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        const auto address = reinterpret_cast<std::uintptr_t>(mapped);
        auto* base = static_cast<std::uint8_t*>(mapped) + ((huge - address % huge) % huge);
        AdviseHugePages(base + c.offset, c.bytes);
        for (std::size_t page = 0; page < 4; ++page) {
            const bool expected = c.firstAdvised <= page && page < c.endAdvised;
            // Both ends of the page: advice on part of one would show at one end only.
            EXPECT_EQ(AdvisedForHugePages(base + page * huge), expected)
                << "offset " << c.offset << ", " << c.bytes << " bytes, page " << page;
            EXPECT_EQ(AdvisedForHugePages(base + (page + 1) * huge - 1), expected)
                << "offset " << c.offset << ", " << c.bytes << " bytes, end of page " << page;
        }
        ::munmap(mapped, 6 * huge);
    }
    // A buffer of its own mapping is advised whole.
    const std::size_t size = kPageBufferThreshold + huge / 2;
    auto* p = static_cast<std::uint8_t*>(AllocatePageBuffer(size));
    EXPECT_TRUE(AdvisedForHugePages(p));
    EXPECT_TRUE(AdvisedForHugePages(p + size - 1));
    FreePageBuffer(p, size);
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
