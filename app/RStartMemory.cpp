#include "app/RStartMemory.h"

#include "document/RMemoryRoom.h"

#include <QSemaphore>
#include <QThreadPool>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Heap, fonts, the window's pixmap and the toolkit's plug-ins: 18-20 MB measured on X11 (12 MB
// offscreen), with room for a larger screen and the first document.
constexpr std::uint64_t kWindowsHeap = std::uint64_t(28) << 20;
// The X event reader and the session bus connection; one more for what a platform adds (the
// accessibility bridge, the file dialog's watcher).
constexpr int kToolkitThreads = 3;
// The painting threads: one per processor, at most this many (the windows gain nothing from
// more, and each costs a stack of address space).
constexpr int kPaintingThreadsAtMost = 8;

int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

// The address space a thread of default attributes maps: its stack and its guard page.
std::uint64_t defaultThreadStack()
{
    std::size_t stack = 0, guard = 0;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) == 0) {
        ::pthread_attr_getstacksize(&attributes, &stack);
        ::pthread_attr_getguardsize(&attributes, &guard);
        ::pthread_attr_destroy(&attributes);
    }
    if (stack == 0)
        stack = std::size_t(8) << 20;
    const long page = ::sysconf(_SC_PAGESIZE);
    return std::uint64_t(stack) + std::max<std::uint64_t>(guard, page > 0 ? page : 4096);
}

} // namespace

RStartNeed desktopStartNeed()
{
    RStartNeed need;
    need.threads = kToolkitThreads + std::min(processors(), kPaintingThreadsAtMost);
    need.threadStack = defaultThreadStack();
    need.bytes = kWindowsHeap + std::uint64_t(need.threads) * need.threadStack;
    need.left = UINT64_MAX;
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = mappedBytes();
        if (mapped != 0)
            need.left = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    }
    return need;
}

std::string desktopStartRefusal(const RStartNeed& need)
{
    RMemoryRoom room;
    room.bytes = need.left;
    room.addressSpaceLimited = true;
    return notEnoughMemoryText("the program's windows need", MemoryFigure::about, need.bytes, room)
           + " (" + std::to_string(need.threads) + " threads of the toolkit, each with a stack of "
           + memorySizeText(need.threadStack) + ")";
}

bool keepPaintingThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(std::clamp(pool->maxThreadCount(), 1, kPaintingThreadsAtMost));
    const int count = pool->maxThreadCount();
    // Each task waits until every one has begun, so that each holds a thread of its own.
    auto begun = std::make_shared<QSemaphore>();
    auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i)
        pool->start([begun, go] {
            begun->release();
            go->acquire();
        });
    const bool all = begun->tryAcquire(count, 10000);
    go->release(count);
    return all;
}
