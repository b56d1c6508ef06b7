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

// "not enough memory: NEED X, and only Y are available" (or "..., and the address space limit
// leaves Y"), NEED saying what needs how much: "the mesh of about 5 points needs at least".
std::string notEnoughMemoryText(const std::string& need, std::uint64_t bytes,
                                const RMemoryRoom& room);
