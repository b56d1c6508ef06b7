#include "solver/linear/RWorkerCrew.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace {
// The parts are short loops over arrays. A small stack keeps the threads, which live as long
// as the run, from holding some 8 MB of address space each beside the factorisation (a run
// under an address space limit would have that much less for it).
constexpr std::size_t kStackBytes = std::size_t(256) << 10;
} // namespace

RWorkerCrew::RWorkerCrew(int most) : most_(std::max(most, 1)) {}

RWorkerCrew::~RWorkerCrew()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    started_.notify_all();
    for (pthread_t t : threads_)
        pthread_join(t, nullptr);
}

int RWorkerCrew::usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RWorkerCrew::startThreads(int wanted)
{
    wanted = std::min(wanted, most_ - 1);
    if (static_cast<int>(threads_.size()) >= wanted)
        return;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    try {
        threads_.reserve(static_cast<std::size_t>(wanted));
        while (static_cast<int>(threads_.size()) < wanted) {
            pthread_t thread;
            if (pthread_create(&thread, &attributes, &RWorkerCrew::serveThread, this) != 0)
                break; // the threads there are share the parts
            threads_.push_back(thread); // within the room reserved
        }
    } catch (const std::bad_alloc&) {
        // no room to note another thread: those there are share the parts
    }
    pthread_attr_destroy(&attributes);
}

void* RWorkerCrew::serveThread(void* crew)
{
    static_cast<RWorkerCrew*>(crew)->serve();
    return nullptr;
}

void RWorkerCrew::serve()
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        started_.wait(guard, [&] { return stop_ || round_ != seen; });
        if (stop_)
            return;
        seen = round_;
        while (next_ < count_) {
            const int k = next_++;
            guard.unlock();
            (*work_)(k);
            guard.lock();
        }
        if (--busy_ == 0)
            finished_.notify_one();
    }
}

void RWorkerCrew::run(int count, const std::function<void(int)>& work)
{
    if (count <= 0)
        return;
    if (count > 1)
        startThreads(count - 1);
    if (count == 1 || threads_.empty()) {
        for (int k = 0; k < count; ++k)
            work(k);
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    busy_ = static_cast<int>(threads_.size());
    ++round_;
    started_.notify_all();
    while (next_ < count_) {
        const int k = next_++;
        guard.unlock();
        work(k);
        guard.lock();
    }
    // Every part is handed out; the run ends when the crew has finished its own and looked in.
    finished_.wait(guard, [&] { return busy_ == 0; });
    work_ = nullptr;
}
