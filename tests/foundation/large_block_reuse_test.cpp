// Large blocks freed while someone holds the reuse stay in the process: the next one as large
// takes no fresh pages from the kernel. Once let go, blocks are mapped afresh again.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "utils/large_block_reuse.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
constexpr bool kTheCLibrarysAllocator = false;
#else
constexpr bool kTheCLibrarysAllocator = true;
#endif

constexpr std::size_t kBlock = 64 * 1024 * 1024;  // over the 32 MB the C library maps apart

// The pages the kernel handed this thread to touch for a block of kBlock bytes, allocated,
// written whole and freed.
long freshPagesOfABlock() {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    void *volatile block = std::malloc(kBlock);
    std::memset(block, 1, kBlock);
    std::free(block);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

TEST(LargeBlockReuse, aLargeBlockFreedWhileHeldIsReusedWithoutFreshPagesAndMappedAfreshOnceLetGo) {
    if (!kTheCLibrarysAllocator) {
        GTEST_SKIP() << "the allocator in use is not the GNU C library's";
    }
    constexpr long kPages = long(kBlock / 4096);
    const int holder = 0;
    ASSERT_FALSE(LargeBlockReuse::held());
    EXPECT_GT(freshPagesOfABlock(), kPages / 2) << "a large block was not mapped afresh";

    LargeBlockReuse::hold(&holder);
    LargeBlockReuse::hold(&holder);  // again: one holder
    EXPECT_TRUE(LargeBlockReuse::held());
    (void)freshPagesOfABlock();
    EXPECT_LT(freshPagesOfABlock(), kPages / 10) << "the freed block did not stay in the process";

    LargeBlockReuse::letGo(&holder);
    EXPECT_FALSE(LargeBlockReuse::held());
    EXPECT_GT(freshPagesOfABlock(), kPages / 2) << "the heap kept its free memory once let go";
}

}  // namespace
