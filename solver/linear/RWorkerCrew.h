#pragma once
// A few threads kept for a run's passes over its long arrays. run(count, work) calls work(k)
// once for every k in [0, count), in the calling thread and in the crew's threads alike, and
// returns when every call has returned. The threads are started when first needed and wait,
// blocked, between runs; a crew that cannot have threads does every part in the caller.
//
// A part must not throw, and parts run at the same time: each writes only what no other part
// reads or writes. One caller at a time.

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class RWorkerCrew {
public:
    // At most `most` parts at a time, the caller's included.
    explicit RWorkerCrew(int most);
    ~RWorkerCrew();
    RWorkerCrew(const RWorkerCrew&) = delete;
    RWorkerCrew& operator=(const RWorkerCrew&) = delete;

    int most() const { return most_; }
    void run(int count, const std::function<void(int)>& work);

    // Processors this process may run on (its affinity), at least 1.
    static int usableProcessors();

private:
    void startThreads(int wanted);
    void serve();
    static void* serveThread(void* crew);

    const int most_;
    std::vector<pthread_t> threads_;
    std::mutex lock_;
    std::condition_variable started_, finished_;
    const std::function<void(int)>* work_ = nullptr;
    int count_ = 0;
    int next_ = 0;        // the next part to hand out
    int busy_ = 0;        // crew threads still in the current run
    std::uint64_t round_ = 0;
    bool stop_ = false;
};
