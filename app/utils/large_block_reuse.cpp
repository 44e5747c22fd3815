#include "utils/large_block_reuse.h"

#include <QSet>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargeBlockReuse {

namespace {

QSet<const void *> &holders() {
    static QSet<const void *> set;
    return set;
}

void reuse(bool on) {
#if defined(__GLIBC__)
    // The library's defaults: at most 65,536 mapped blocks, and a heap that hands back its
    // free top once over 128 KB.
    constexpr int kDefaultMappedBlocks = 65'536;
    constexpr int kDefaultTrimThreshold = 128 * 1024;
    mallopt(M_MMAP_MAX, on ? 0 : kDefaultMappedBlocks);
    mallopt(M_TRIM_THRESHOLD, on ? 1024 * 1024 * 1024 : kDefaultTrimThreshold);
    if (!on) {
        malloc_trim(0);
    }
#else
    (void)on;
#endif
}

}  // namespace

void hold(const void *holder) {
    if (holders().isEmpty()) {
        reuse(true);
    }
    holders().insert(holder);
}

void letGo(const void *holder) {
    if (holders().remove(holder) && holders().isEmpty()) {
        reuse(false);
    }
}

bool held() {
    return !holders().isEmpty();
}

}  // namespace LargeBlockReuse
