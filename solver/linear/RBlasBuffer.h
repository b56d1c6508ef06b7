#pragma once
// The work buffer of the BLAS library, taken while memory is there.
//
// The multifrontal LU's dense kernels call the BLAS, and the BLAS installed here (Debian's
// OpenBLAS, serial build, behind libblas.so.3) maps one work buffer of 128 MiB at its first
// matrix-matrix call and keeps it for the life of the process. When that mapping fails (an
// address space limit, strict overcommit) the library does not give up: it retries the
// mapping for ever, thousands of times a second, inside the factorisation, where no stop
// request reaches it. So the buffer is taken up front, by one small product, and only after a
// mapping of its size has been seen to succeed; a process without that room never calls the
// library's dense kernels at all. A BLAS that keeps no buffer is unaffected.
//
// The library keeps one buffer per call that runs at the same time; the engine makes its
// factorisations from one thread, so one buffer serves every run of the process.

#include <cstdint>

// Room the library's buffer takes: its 128 MiB with the library's own header pages and room
// for the few blocks it maps besides (what it mapped, traced under an address space limit,
// was at most 129 MiB).
inline constexpr std::uint64_t kBlasBufferBytes = std::uint64_t(130) << 20;

// True when the library holds its buffer now (taken by this call or an earlier one); false
// when a mapping of kBlasBufferBytes fails, and then the library was not called. Thread-safe.
bool reserveBlasBuffer();

// Whether an earlier call took the buffer.
bool blasBufferReserved();
