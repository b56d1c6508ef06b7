// The restart environment of a process that runs large problems: huge pages are asked for
// once, and a setting the user made stands.
#include "solver/RProcessMemory.h"
#include "document/RMemoryRoom.h"
#include "tests/common/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProcessMemory, TunablesAskForHugePagesOnlyWhenTheUserSaidNothing)
{
    struct Case {
        const char* current;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.hugetlb=1", ""}, // the restarted process does not restart again
        {"glibc.malloc.check=0:glibc.malloc.hugetlb=2", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunablesWithHugePages(c.current), c.expected) << (c.current ? c.current : "unset");
}

// Regression: a block of 32 MiB or more was a mapping of its own, given back to the kernel when
// freed, so every factorisation and every phase of a large run had its pages zeroed afresh. A
// freed block of any size now stays with the heap for the next request, what the heap keeps
// free counts as room where a request is refused for want of memory, and the desktop program
// gives it back after a run or a mesh.
TEST(ProcessMemory, FreedLargeBlocksStayForReuseAndCountAsRoom)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer's allocator keeps its own heap";
#else
    constexpr std::size_t kBlock = std::size_t(96) << 20;
    const std::string answer = inChildWithAddressSpace(std::uint64_t(256) << 20, [] {
        tuneProcessMemory(nullptr); // the programs' set-up, without the restart
        const std::uint64_t roomBefore = memoryRoom().bytes;
        char* block = static_cast<char*>(std::malloc(kBlock));
        if (!block)
            return std::string("no block");
        block[0] = block[kBlock - 1] = 1;
        std::free(block);
        if (heapBytesKeptFree() < kBlock)
            return std::string("the heap does not keep the freed block");
        // The block's address space is still mapped, and still room.
        if (memoryRoom().bytes + (std::uint64_t(8) << 20) < roomBefore)
            return std::string("room shrank by the kept block");
        // And it serves the next request of its size.
        char* again = static_cast<char*>(std::malloc(kBlock));
        std::free(again);
        if (again != block)
            return std::string("not reused");
        // A program that lives on gives it back once its large operation is over.
        const std::uint64_t mapped = mappedBytes();
        giveBackHeapBytesKeptFree();
        return std::string(mappedBytes() + kBlock / 2 < mapped ? "reused, then given back"
                                                                 : "kept after the give-back");
    });
    EXPECT_EQ(answer, "reused, then given back");
#endif
}
