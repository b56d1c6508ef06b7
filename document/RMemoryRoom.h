#pragma once
// How much memory a large request can still count on. A mesh, the engine's work arrays and a
// factorisation are sized before they start and refused when they cannot fit, instead of
// running until an allocation fails deep inside or, worse, until the system's out-of-memory
// killer ends the program with the user's unsaved edits. Plain C++ over Linux's /proc and
// getrlimit, so that the engine uses it as well as the mesh generator.

#include <cstdint>
#include <string>

struct RMemoryRoom {
    // What may still be taken; UINT64_MAX when the system does not say.
    std::uint64_t bytes = UINT64_MAX;
    // Set when the address space limit (RLIMIT_AS) leaves less than the machine's memory.
    bool addressSpaceLimited = false;

    bool holds(std::uint64_t needed) const { return needed <= bytes; }
};

// The smaller of the machine's available memory (MemAvailable and free swap) and, under an
// address space limit, what the limit leaves beside the process's mapped size; either with the
// memory the process's heap holds free added (heapBytesKeptFree()), which a request takes
// before it asks the system for more.
RMemoryRoom memoryRoom();

// What the C library's heap holds mapped but free, kept for the process's next requests
// (resident, so the machine does not count it as available, and mapped, so an address space
// limit counts it as used); 0 where the library does not say.
std::uint64_t heapBytesKeptFree();

// Gives what the heap keeps free back to the system: for a long-lived program once a large
// operation (a run, a mesh) is over, so that its memory does not stay with the program until
// the next one.
void giveBackHeapBytesKeptFree();

// The machine's available memory alone (MemAvailable and free swap); UINT64_MAX when unknown.
// Where the kernel hands out memory it may not have, a request can pass the allocator and
// still end the process later: this is what the out-of-memory killer counts.
std::uint64_t machineMemoryBytes();

// The process's mapped size (what an address space limit counts); 0 when unknown.
std::uint64_t mappedBytes();

// A size for a message: "512 bytes", "340 KB", "287 MB", "1.4 GB", "149 GB", "2.3 TB" (units
// of 1024).
std::string memorySizeText(std::uint64_t bytes);
// The same into a buffer of the caller's, without allocating: for a process whose memory is
// already short.
void formatMemorySize(std::uint64_t bytes, char (&text)[32]);

// What the figure of a "not enough memory" message is.
enum class MemoryFigure {
    need,    // what a request needs: "needs 130 MB"
    about,   // an estimate of it: "need about 2.1 GB"
    atLeast, // a lower bound of it: "needs at least 25 MB"
    held,    // what the process held when an allocation failed: "held 300 MB"
};

// "not enough memory: WHAT X, and only Y are available" (or "..., and the address space limit
// leaves Y"), WHAT saying what needs memory ("the work arrays of this problem need") and X the
// figure as it is meant ("about 2.1 GB", "at least 25 MB"). A request refused or failed is
// known to need more than the room it met, but a figure of it may not show that: a failure
// inside a request whose estimate fitted, or a figure that reads as the room once rounded
// ("needs at least 2.1 MB, and the address space limit leaves 2.8 MB", "needs 130 MB, and the
// address space limit leaves 130 MB"). Such a request says what was refused: "not enough
// memory: WHAT more than the Y the address space limit leaves" ("... more than the Y that are
// available").
std::string notEnoughMemoryText(const std::string& what, MemoryFigure figure,
                                std::uint64_t bytes, const RMemoryRoom& room);

// The line of an allocation that failed without a size to tell, as a run's says it: "not enough
// memory: an allocation failed while WHAT held X, and the address space limit leaves Y", X what
// the process maps and Y the room beside it without the heap's free blocks (which X counts).
// `heldBytes` is the process's mapped size when the allocation failed (mappedBytes() then, before
// the failed work's memory was given back); 0 takes it now.
std::string allocationFailedText(const std::string& what, std::uint64_t heldBytes = 0);
