#pragma once
#include <atomic>
#include <cstdint>

// What a worker thread that prepares a text shares with the window waiting for it: the cancel
// request, written by the window and polled by the worker, and how far the worker has come,
// written by the worker and shown by the window: the stage the work is in (0, 1, ...) and how
// much of it is done, out of `total` (0 while the end is not known).
struct RWorkControl {
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> stage{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};

    bool cancelled() const { return cancelRequested.load(std::memory_order_relaxed); }
    void cancel() { cancelRequested.store(true, std::memory_order_relaxed); }
    void setStage(int value)
    {
        done.store(0, std::memory_order_relaxed);
        total.store(0, std::memory_order_relaxed);
        stage.store(value, std::memory_order_relaxed);
    }
    void setDone(std::int64_t value) { done.store(value, std::memory_order_relaxed); }
    void setTotal(std::int64_t value) { total.store(value, std::memory_order_relaxed); }
};
