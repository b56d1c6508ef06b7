#include "solver/linear/RLargeBlockMemory.h"

#include <SuiteSparse_config.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Blocks of a few megabytes, as the factorisations at 1e4 points make, lose more to zeroing
// and splitting whole huge pages than they gain; those at 1e5 points are near 100 MB. Smaller
// blocks come from the heap, which reuses its freed memory by itself. The symbolic analysis's
// largest block (some 21 MB at 1e5 points) is taken here too: kept when the analysis frees
// it, it becomes the first factors' block, whose pages are then touched already, where in the
// heap it had left a hole that nothing of the run's size filled.
constexpr std::size_t kAdvisedBlock = std::size_t(16) << 20;
// At most this many freed large blocks are kept: a factorisation's factors and its largest
// work block, freed before the next factorisation asks for its own.
constexpr std::size_t kKeptBlocks = 4;

// A large block is a mapping of its own, not a piece of the heap: the heap takes every other
// block (large ones too, so that their pages are reused rather than zeroed afresh), and the
// factors' blocks, the largest of a run, left holes in it where they had been grown, moved and
// freed, which the heap could not give back and the next larger block could not use; at 1e6
// points the process grew by a tenth over what it held at any time.
struct Block {
    void* begin;
    std::size_t bytes; // the mapping's length, a whole number of huge pages
};

struct LargeBlocks {
    std::mutex lock;
    std::vector<Block> live; // handed to the library
    std::vector<Block> kept; // freed by it, kept for its next request
    std::size_t reused = 0;
};

LargeBlocks& blocks()
{
    static LargeBlocks* all = new LargeBlocks; // outlives every static destructor
    return *all;
}

// The blocks of this thread's library calls being noted (RSparseLUBlocksNoted), if any.
thread_local std::vector<void*>* noted = nullptr;

void note(void* p)
{
    // Within the room reserved: beyond it a block is not noted, and stays where it would
    // have stayed anyway.
    if (noted && p && noted->size() < noted->capacity())
        noted->push_back(p);
}

void forget(void* p)
{
    if (!noted || !p)
        return;
    const auto it = std::find(noted->begin(), noted->end(), p);
    if (it != noted->end()) {
        *it = noted->back();
        noted->pop_back();
    }
}

// Large blocks are whole huge pages, so that none of their pages is a small one.
std::size_t roundedToPages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// The live block that starts at p, or live.end(); the caller holds the lock.
std::vector<Block>::iterator findLive(LargeBlocks& all, void* p)
{
    return std::find_if(all.live.begin(), all.live.end(),
                        [p](const Block& b) { return b.begin == p; });
}

// A fresh mapping of at least `bytes`, advised as huge-page candidates, registered as live;
// nullptr when the system refuses it. Its pages read as zero.
void* mapBlock(std::size_t bytes)
{
    const std::size_t length = roundedToPages(bytes);
    if (length < bytes)
        return nullptr;
    // Mapped a huge page longer and cut to a huge page's boundary at both ends: a block that
    // began inside a huge page had its first and last two megabytes in small pages.
    if (length > SIZE_MAX - kHugePage)
        return nullptr;
    void* reserved = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(reserved);
    const std::uintptr_t aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > at)
        munmap(reserved, aligned - at);
    if (at + kHugePage > aligned)
        munmap(reinterpret_cast<void*>(aligned + length), at + kHugePage - aligned);
    void* p = reinterpret_cast<void*>(aligned);
    adviseLargeBlock(p, length);
    LargeBlocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    try {
        all.live.push_back({p, length});
    } catch (...) {
        munmap(p, length);
        return nullptr;
    }
    return p;
}

// Grows a block to at least `bytes`, keeping its pages (the kernel moves them when the
// mapping cannot grow where it stands); the block stays what it was when the system refuses.
bool growBlock(Block& block, std::size_t bytes)
{
    const std::size_t length = roundedToPages(bytes);
    if (length < bytes)
        return false;
    void* p = mremap(block.begin, block.bytes, length, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        return false;
    block = {p, length};
    adviseLargeBlock(p, length);
    return true;
}

// A kept block for a request of `bytes`: the smallest that holds it, else the largest one,
// grown; registered as live. nullptr when none is kept or the growth is refused (the block
// stays kept then).
void* takeKept(std::size_t bytes)
{
    LargeBlocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    if (all.kept.empty())
        return nullptr;
    auto best = all.kept.end(), largest = all.kept.begin();
    for (auto it = all.kept.begin(); it != all.kept.end(); ++it) {
        if (it->bytes >= bytes && (best == all.kept.end() || it->bytes < best->bytes))
            best = it;
        if (it->bytes > largest->bytes)
            largest = it;
    }
    const auto chosen = best != all.kept.end() ? best : largest;
    Block block = *chosen;
    if (block.bytes < bytes && !growBlock(block, bytes))
        return nullptr;
    try {
        all.live.push_back(block);
    } catch (...) {
        return nullptr;
    }
    all.kept.erase(chosen);
    ++all.reused;
    return block.begin;
}

void* adviseMalloc(std::size_t bytes)
{
    void* p = nullptr;
    if (bytes >= kAdvisedBlock) {
        p = takeKept(bytes);
        if (!p)
            p = mapBlock(bytes);
    } else {
        p = std::malloc(bytes);
    }
    note(p);
    return p;
}

// Zeroed memory of a fresh mapping costs nothing until it is touched, and a kept block would
// have to be cleared whole: a large calloc takes a fresh mapping.
void* adviseCalloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* p = count * size >= kAdvisedBlock ? mapBlock(count * size) : std::calloc(count, size);
    note(p);
    return p;
}

void keepOrFree(void* p);

// A large block is not shrunk: the library trims its factors' block to what they took at the
// end of every factorisation and grows it back to the analysis's size at the start of the
// next, and every page given back in between was zeroed afresh when the next one touched it.
// The block keeps its pages and serves the next factorisation whole (it is counted as memory
// in use either way).
void* moveBlock(void* old, std::size_t bytes);

void* adviseRealloc(void* old, std::size_t bytes)
{
    if (!old)
        return adviseMalloc(bytes);
    if (bytes == 0) {
        keepOrFree(old);
        return nullptr;
    }
    void* p = moveBlock(old, bytes);
    if (p) {
        forget(old);
        note(p);
    }
    return p;
}

// adviseRealloc of a block to a size other than 0.
void* moveBlock(void* old, std::size_t bytes)
{
    std::size_t oldBytes = 0;
    {
        LargeBlocks& all = blocks();
        std::lock_guard<std::mutex> guard(all.lock);
        const auto it = findLive(all, old);
        if (it != all.live.end()) {
            if (bytes <= it->bytes)
                return old;
            Block grown = *it;
            if (!growBlock(grown, bytes))
                return nullptr;
            *it = grown;
            return grown.begin;
        }
        oldBytes = malloc_usable_size(old);
    }
    if (bytes < kAdvisedBlock)
        return std::realloc(old, bytes);
    // A heap block grown past the limit moves to a mapping of its own.
    void* p = mapBlock(bytes);
    if (!p)
        return nullptr;
    std::memcpy(p, old, std::min(oldBytes, bytes));
    std::free(old);
    return p;
}

void keepOrFree(void* p)
{
    if (!p)
        return;
    forget(p);
    Block unmapped{nullptr, 0};
    {
        LargeBlocks& all = blocks();
        std::lock_guard<std::mutex> guard(all.lock);
        const auto it = findLive(all, p);
        if (it == all.live.end()) {
            std::free(p);
            return;
        }
        Block block = *it;
        all.live.erase(it);
        if (all.kept.size() < kKeptBlocks) {
            all.kept.push_back(block); // within the room reserved at the start
        } else {
            // Full: the smallest block goes back.
            auto smallest = std::min_element(
                all.kept.begin(), all.kept.end(),
                [](const Block& a, const Block& b) { return a.bytes < b.bytes; });
            if (smallest->bytes < block.bytes)
                std::swap(*smallest, block);
            unmapped = block;
        }
    }
    if (unmapped.begin)
        munmap(unmapped.begin, unmapped.bytes);
}

} // namespace

void adviseLargeBlock(void* p, std::size_t bytes)
{
    if (!p || bytes < kAdvisedBlock)
        return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void adviseLargeBlocksOfSparseLU()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LargeBlocks& all = blocks();
        // Room for every kept block, so that keeping one never allocates.
        all.kept.reserve(kKeptBlocks);
        all.live.reserve(4 * kKeptBlocks);
        SuiteSparse_config.malloc_func = adviseMalloc;
        SuiteSparse_config.calloc_func = adviseCalloc;
        SuiteSparse_config.realloc_func = adviseRealloc;
        SuiteSparse_config.free_func = keepOrFree;
    });
}

RSparseLUBlocksNoted::RSparseLUBlocksNoted() : before_(noted)
{
    // Room for every block an analysis takes, so that noting one never allocates.
    held_.reserve(4096);
    noted = &held_;
}

RSparseLUBlocksNoted::~RSparseLUBlocksNoted() { noted = before_; }

void RSparseLUBlocksNoted::giveBack()
{
    // As the library would give them back (its free function forgets them).
    while (!held_.empty())
        SuiteSparse_config.free_func(held_.back());
}

void releaseKeptBlocks()
{
    LargeBlocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    for (const Block& b : all.kept)
        munmap(b.begin, b.bytes);
    all.kept.clear(); // keeps its reserved room
}

std::size_t keptBlockReuseCount()
{
    LargeBlocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.reused;
}

std::size_t keptBlockBytes()
{
    LargeBlocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    std::size_t bytes = 0;
    for (const Block& b : all.kept)
        bytes += b.bytes;
    return bytes;
}

std::size_t sparseLUBlockBytes(void* p)
{
    {
        LargeBlocks& all = blocks();
        std::lock_guard<std::mutex> guard(all.lock);
        const auto it = findLive(all, p);
        if (it != all.live.end())
            return it->bytes;
    }
    return malloc_usable_size(p);
}
