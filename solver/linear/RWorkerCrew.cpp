#include "solver/linear/RWorkerCrew.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

RWorkerCrew::RWorkerCrew(int most) : most_(std::max(most, 1)) {}

RWorkerCrew::~RWorkerCrew()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    started_.notify_all();
    for (std::thread& t : threads_)
        t.join();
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
    while (static_cast<int>(threads_.size()) < wanted) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            return; // the threads there are share the parts
        } catch (const std::bad_alloc&) {
            return;
        }
    }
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
