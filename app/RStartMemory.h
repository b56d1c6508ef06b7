#pragma once
// Whether an address space limit (ulimit -v) leaves the desktop program room for its windows,
// checked before the toolkit starts. Under a smaller limit the toolkit's own threads cannot
// start: the main thread then waited for ever on the accessibility bridge's session bus, or on
// the painting threads, with no window, or an allocation failed where nothing could catch it.
//
// What the windows need beyond what the program maps when main() starts, measured on the main
// window and its first document (Debian 12, Qt 6.4, X11 and offscreen): about 20 MB of heap,
// fonts, the window's pixmap and the toolkit's plug-ins, and a stack for each thread the toolkit
// starts: its X event reader, its session bus connection and one painting thread per processor,
// at most 8 (a thread takes the default stack size, 8 MB under the usual `ulimit -s`, of address
// space).

#include <cstdint>
#include <string>

struct RStartNeed {
    std::uint64_t bytes = 0;     // what the windows need beyond what is mapped now
    std::uint64_t left = 0;      // what the limit leaves beside it; UINT64_MAX without a limit
    int threads = 0;             // the toolkit's threads counted in `bytes`
    std::uint64_t threadStack = 0;
    bool fits() const { return left >= bytes; }
};

// The need of the windows on this machine (its processors, the default thread stack size) and
// the room the address space limit leaves. Allocates nothing the process keeps.
RStartNeed desktopStartNeed();

// "not enough memory: the program's windows need about X more than its start, and the address
// space limit leaves Y" for a need that does not fit.
std::string desktopStartRefusal(const RStartNeed& need);

// Starts the toolkit's painting threads (its global thread pool, one per processor, at most 8:
// the pool is limited to that many) at once and
// keeps them for the program's life. The toolkit starts them when it first paints a large area
// and lets them go after 30 s idle; one that could not be started later, when the memory is
// taken by a document, left the painting waiting for it for ever. Made here, right after the
// check above, they have their room. False when they could not all start within a few seconds
// (no memory for their stacks): the program then ends as above.
bool keepPaintingThreads();
