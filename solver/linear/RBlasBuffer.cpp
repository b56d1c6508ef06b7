#include "solver/linear/RBlasBuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc, std::size_t transaLength, std::size_t transbLength);

namespace {
std::mutex reserving;
std::atomic<bool> reserved{false};

// Large enough that no small-matrix shortcut of the library skips the buffer (those take
// products of at most 100^3 multiplications), small enough to cost a millisecond.
constexpr int kOrder = 160;
} // namespace

bool blasBufferReserved() { return reserved.load(std::memory_order_acquire); }

bool reserveBlasBuffer()
{
    if (blasBufferReserved())
        return true;
    std::lock_guard<std::mutex> guard(reserving);
    if (blasBufferReserved())
        return true;
    // The product's matrices first, so that the trial mapping below is the last thing that
    // has to fit before the library maps its own.
    std::vector<double> a(std::size_t(kOrder) * kOrder, 1.0), c(a.size(), 0.0);
    void* trial = ::mmap(nullptr, kBlasBufferBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (trial == MAP_FAILED)
        return false;
    ::munmap(trial, kBlasBufferBytes);
    const int order = kOrder;
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &order, &order, &order, &one, a.data(), &order, a.data(), &order, &zero,
           c.data(), &order, 1, 1);
    reserved.store(true, std::memory_order_release);
    return true;
}
