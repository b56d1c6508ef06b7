#pragma once
// Memory of the sparse LU library in large pages, kept from one factorisation to the next.
//
// A numeric factorisation of a plane mesh's Jacobian allocates its factors afresh every time,
// tens to hundreds of megabytes. Blocks of tens of megabytes are therefore advised to the
// kernel as candidates for transparent huge pages before they are touched; each is a mapping
// of its own, apart from the heap, which the factors' blocks fragmented; and a large block
// the library frees is kept for its next request instead of going back to the kernel: every
// page of a fresh block is zeroed by the kernel on first touch, which at 1e5 points cost as
// much as a good part of the factorisation. A kept block serves a request of any size (it is
// grown where it is smaller, its touched pages kept), and a large block the library
// asks to shrink keeps its size (the next factorisation wants it whole again), so the library
// sees the same malloc, calloc, realloc and free as before, and the factors and every result
// are the same.

#include <cstddef>
#include <vector>

// Routes the sparse LU library's allocations through the advising and keeping functions; done
// once per process, idempotent and thread-safe. Where the kernel does not offer transparent
// huge pages the advice is a no-op.
void adviseLargeBlocksOfSparseLU();

// Advises the whole 2 MiB pages inside [p, p + bytes) as huge-page candidates when the block
// is large (16 MiB or more). Meant for memory not yet touched; harmless on touched memory.
void adviseLargeBlock(void* p, std::size_t bytes);

// Gives the kept blocks back (when a run's sparse solver is done with them).
void releaseKeptBlocks();

// While it lives, the blocks the library takes in this thread are noted, up to a few thousand;
// giveBack() frees those it still holds. For a call of the library whose failure leaves blocks
// behind: the multifrontal LU's interface to its ordering library does not give that library's
// workspace back when the ordering fails for want of memory. Making one may throw bad_alloc.
class RSparseLUBlocksNoted {
public:
    RSparseLUBlocksNoted();
    ~RSparseLUBlocksNoted();
    RSparseLUBlocksNoted(const RSparseLUBlocksNoted&) = delete;
    RSparseLUBlocksNoted& operator=(const RSparseLUBlocksNoted&) = delete;
    void giveBack();

private:
    std::vector<void*> held_;
    std::vector<void*>* before_; // noted before this (none: calls are not nested)
};

// How many large requests were served with a kept block, and the bytes kept now (for tests).
std::size_t keptBlockReuseCount();
std::size_t keptBlockBytes();

// The size of a block the library holds: its mapping's length for a large one, else what the
// heap gives it (for tests).
std::size_t sparseLUBlockBytes(void* p);
