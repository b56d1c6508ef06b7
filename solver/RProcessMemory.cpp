#include "solver/RProcessMemory.h"

#include "document/RMemoryRoom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr const char* kHugePages = "glibc.malloc.hugetlb";

// Room for what the libraries' constructors take before main() runs, where this program
// cannot yet handle a failed allocation: the C library's heap maps its first block there (132
// KB, a whole huge page of 2 MB with huge pages asked for), and the OpenMP runtime that the
// sparse LU's ordering library brings in allocates a few bytes from it and, when that fails,
// ends the process on its own with "Out of memory allocating 8 bytes" and status 1.
constexpr std::uint64_t kStartRoom = std::uint64_t(4) << 20;

// What an address space limit leaves beside what the process maps now; UINT64_MAX without a
// limit or where the mapped size cannot be read. Allocates nothing.
std::uint64_t addressSpaceLeft()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    const std::uint64_t mapped = mappedBytes();
    if (mapped == 0)
        return UINT64_MAX;
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

// Runs before every library's constructor (the executable's pre-initialisation): under a limit
// that leaves them too little, the program ends here with its own message and the status of a
// run without memory (99) rather than with a library's.
void refuseStartWithoutRoom(int, char**, char**)
{
    const std::uint64_t left = addressSpaceLeft();
    if (left >= kStartRoom)
        return;
    char size[32];
    formatMemorySize(left, size);
    char text[160];
    const int n = std::snprintf(text, sizeof text,
                                "not enough memory: the program's start needs more than the %s "
                                "the address space limit leaves\n",
                                size);
    if (n > 0 && ::write(STDERR_FILENO, text, std::min(std::size_t(n), sizeof text - 1)) < 0) {
        // nothing more can be said
    }
    ::_exit(99);
}

__attribute__((section(".preinit_array"), used)) void (*const checkRoomToStart)(int, char**, char**) =
    refuseStartWithoutRoom;

// The restarted process maps what this one did when it started, and its heap grows by whole
// huge pages from its first block on: it starts where this one has its start's room.
bool roomForHugePageRestart() { return addressSpaceLeft() >= kStartRoom; }

} // namespace

std::string tunablesWithHugePages(const char* current)
{
    const std::string tunables = current ? current : "";
    if (tunables.find(kHugePages) != std::string::npos)
        return {};
    return tunables + (tunables.empty() ? "" : ":") + kHugePages + "=1";
}

void tuneProcessMemory(char** argv)
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    // Every block comes from the heap, large ones too, and up to 256 MiB freed at its top stay
    // mapped, so that the next phase or Newton iteration takes pages already touched instead
    // of fresh ones that the kernel must zero again. A block of its own mapping went back to
    // the kernel when it was freed: the document's text, the factors of every factorisation.
    // What the heap keeps free is counted as room by memoryRoom().
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const std::string tunables = tunablesWithHugePages(std::getenv("GLIBC_TUNABLES"));
    if (tunables.empty() || !argv || !argv[0] || !roomForHugePageRestart())
        return;
    // A memory checker's preloaded library would not survive the restart in its own terms.
    if (const char* preload = std::getenv("LD_PRELOAD"); preload && std::strstr(preload, "vgpreload"))
        return;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not restarted (no /proc): run on as it is, without huge pages.
#else
    (void)argv;
#endif
}
