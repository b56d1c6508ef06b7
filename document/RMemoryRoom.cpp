/*
 * Works out how much memory a request can count on, from /proc/meminfo, /proc/self/statm,
 * RLIMIT_AS and glibc's heap statistics, and turns that figure into message text. memoryRoom
 * starts from the machine figure, lowers it to what the address space limit leaves beside the
 * mapped size, then adds the heap's free bytes. allocationFailedText takes those free bytes back
 * off, since the held figure already counts them. The /proc readers use fixed stack buffers, and
 * an unreadable source gives kUnknown or 0 instead of failing.
 */
#include "document/RMemoryRoom.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Equals RMemoryRoom's default for bytes, so a room that no source set compares equal to it.
constexpr std::uint64_t kUnknown = UINT64_MAX;

// The whole of a small /proc file, read without allocating (the callers ask when memory may
// already be short, some before the C library's heap exists); empty when it cannot be read.
std::size_t readProcFile(const char* path, char* buffer, std::size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t n = 0;
    // One byte is kept back for the terminating NUL, so a file longer than size - 1 bytes is cut
    // there; end of file or any error other than EINTR ends the loop.
    while (n + 1 < size) {
        const ssize_t got = ::read(fd, buffer + n, size - 1 - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        n += std::size_t(got);
    }
    ::close(fd);
    buffer[n] = '\0';
    return n;
}

// The value of a "Name:   123 kB" line of /proc/meminfo in bytes; kUnknown when missing.
std::uint64_t meminfoBytes(const char* text, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (const char* line = text; line && *line;) {
        // The name must start a line and be followed directly by ':', so a longer name that begins
        // with it never matches; strtoull skips the blanks and stops at " kB": "MemAvailable:
        // 2048 kB" gives 2097152.
        if (std::strncmp(line, name, length) == 0 && line[length] == ':')
            return std::strtoull(line + length + 1, nullptr, 10) * 1024;
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return kUnknown;
}

} // namespace

std::uint64_t machineMemoryBytes()
{
    char text[8192];
    if (readProcFile("/proc/meminfo", text, sizeof text) == 0)
        return kUnknown;
    const std::uint64_t available = meminfoBytes(text, "MemAvailable");
    if (available == kUnknown)
        return kUnknown;
    // Swap is slow, but a request that fits in it finishes: it is room, not a refusal.
    const std::uint64_t swap = meminfoBytes(text, "SwapFree");
    // A missing SwapFree counts as no swap, but a missing MemAvailable has already made the whole
    // figure unknown.
    return available + (swap == kUnknown ? 0 : swap);
}

std::uint64_t mappedBytes()
{
    char text[256];
    if (readProcFile("/proc/self/statm", text, sizeof text) == 0)
        return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    // The first statm field is the total size in pages: 50000 pages of 4096 bytes give 204800000;
    // 4096 stands in when sysconf gives no page size.
    return std::strtoull(text, nullptr, 10) * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

std::uint64_t heapBytesKeptFree()
{
#if defined(__GLIBC__)
    return static_cast<std::uint64_t>(mallinfo2().fordblks);
#else
    return 0;
#endif
}

void giveBackHeapBytesKeptFree()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

RMemoryRoom memoryRoom()
{
    RMemoryRoom room;
    room.bytes = machineMemoryBytes();
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = mappedBytes();
        const std::uint64_t cap = limit.rlim_cur;
        // A mapped size already at or past the cap leaves 0 instead of wrapping around; cap 2 GiB
        // with 1.5 GiB mapped leaves 512 MiB.
        const std::uint64_t left = cap > mapped ? cap - mapped : 0;
        if (left < room.bytes) {
            room.bytes = left;
            room.addressSpaceLimited = true;
        }
    }
    if (room.bytes != kUnknown) {
        const std::uint64_t kept = heapBytesKeptFree();
        // The sum stops at kUnknown - 1 so that a known room can never read as unknown; an unknown
        // room gets nothing added.
        room.bytes = room.bytes > kUnknown - 1 - kept ? kUnknown - 1 : room.bytes + kept;
    }
    return room;
}

void formatMemorySize(std::uint64_t bytes, char (&text)[32])
{
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
        return;
    }
    double value = double(bytes) / 1024;
    int unit = 0;
    // 1500000000 bytes are 1464843.75 KB, then 1430.5 MB, then 1.397 GB, printed "1.4 GB"; the
    // loop stops at PB, so larger sizes show more than 1024 PB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // Two significant digits at least: "1.4 GB", not "1 GB".
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
}

std::string memorySizeText(std::uint64_t bytes)
{
    char text[32];
    formatMemorySize(bytes, text);
    return text;
}

std::string notEnoughMemoryText(const std::string& what, MemoryFigure figure,
                                std::uint64_t bytes, const RMemoryRoom& room)
{
    const char* qualifier = figure == MemoryFigure::about     ? " about "
                            : figure == MemoryFigure::atLeast ? " at least "
                                                              : " ";
    const std::string text = "not enough memory: " + what;
    const std::string figureText = memorySizeText(bytes);
    const bool need = figure != MemoryFigure::held;
    if (room.bytes == kUnknown) // nothing to set the figure against
        return need && bytes == 0 ? text + " more than there is" : text + qualifier + figureText;
    const bool limited = room.addressSpaceLimited;
    const std::string left = memorySizeText(room.bytes);
    // Only a need is checked against the room: when it fits, or prints the same as the room (130
    // MB against 130 MB), the message names the room alone; a held figure always shows both.
    if (need && (bytes <= room.bytes || figureText == left))
        return text + " more than the " + left
               + (limited ? " the address space limit leaves" : " that are available");
    return text + qualifier + figureText
           + (limited ? ", and the address space limit leaves " : ", and only ") + left
           + (limited ? "" : " are available");
}

std::string allocationFailedText(const std::string& what, std::uint64_t heldBytes)
{
    // What the heap keeps free counts in what the process holds; the room beside it is what
    // the system leaves.
    RMemoryRoom room = memoryRoom();
    if (room.bytes != kUnknown)
        room.bytes -= std::min(room.bytes, heapBytesKeptFree());
    return notEnoughMemoryText("an allocation failed while " + what + " held", MemoryFigure::held,
                               heldBytes != 0 ? heldBytes : mappedBytes(), room);
}
