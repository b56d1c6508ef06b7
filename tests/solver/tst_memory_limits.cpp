// The linear solvers when memory runs short: the BLAS gets its buffer before a factorisation
// and never waits for one inside it, and a factorisation that cannot fit ends with status 4
// and its figures instead of failing somewhere deep inside or not at all. Every limited case
// runs in a forked child; this process itself never calls the BLAS, so each child starts
// without its buffer.
#include "tests/common/AddressSpaceLimit.h"

#include "solver/linear/RBlasBuffer.h"
#include "solver/linear/RSparseDirectSolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc, std::size_t transaLength, std::size_t transbLength);

namespace {

// Some helpers serve only the tests that an AddressSanitizer build skips.

using Clock = std::chrono::steady_clock;
[[maybe_unused]] double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One product of two square matrices of the given order, the call the LU's dense kernels make.
[[maybe_unused]] std::string multiply(int order)
{
    std::vector<double> a(std::size_t(order) * order, 0.5), c(a.size(), 0.0);
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &order, &order, &order, &one, a.data(), &order, a.data(), &order, &zero,
           c.data(), &order, 1, 1);
    return c[0] == 0.25 * order ? "multiplied" : "wrong product";
}

// The five-point Laplacian of a k x k grid with a shifted diagonal, as a non-zero list.
struct PlaneSystem {
    SolverIndex N = 0;
    std::vector<double> values;
    std::vector<SolverIndex> rows, columns;
    std::vector<double> b;
};
[[maybe_unused]] PlaneSystem planeSystem(int k)
{
    PlaneSystem s;
    s.N = SolverIndex(k) * k;
    auto add = [&](SolverIndex r, SolverIndex c, double v) {
        s.rows.push_back(r + 1);
        s.columns.push_back(c + 1);
        s.values.push_back(v);
    };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const SolverIndex p = SolverIndex(i) * k + j;
            add(p, p, 4.5);
            if (i > 0)
                add(p, p - k, -1);
            if (i + 1 < k)
                add(p, p + k, -1);
            if (j > 0)
                add(p, p - 1, -1);
            if (j + 1 < k)
                add(p, p + 1, -1);
        }
    s.b.assign(std::size_t(s.N), 1.0);
    return s;
}

[[maybe_unused]] int solve(RSparseDirectSolver& solver, const PlaneSystem& s)
{
    std::vector<double> x(std::size_t(s.N), 0.0);
    const SolverIndex nz = SolverIndex(s.values.size());
    int status = -1;
    solver.QX_Sparse(s.N, nz, s.values.data(), s.rows.data(), s.columns.data(), s.b.data(),
                     x.data(), 20 * (nz + 2 * s.N), 20 * (4 * nz + 17 * s.N), status);
    return status;
}

} // namespace

// Regression: under an address space limit the BLAS retried the mapping of its 128 MiB buffer
// thousands of times a second inside the factorisation, and the run never ended.
TEST(MemoryLimits, BlasGetsItsBufferUpFrontOrIsNotCalled)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    struct Case {
        const char* name;
        bool reserveFirst;        // the buffer taken before the limit
        bool otherThread;         // the product made in another thread (the run's, where the
                                  // set-up took the buffer in the window's)
        std::uint64_t headroom;   // what the limit leaves
        const char* answer;
    };
    // Room for the matrices and a thread's stack, none for another buffer.
    const std::uint64_t room = std::uint64_t(32) << 20;
    const Case cases[] = {
        {"taken while there was room", true, false, room, "reserved, multiplied"},
        {"taken, used by another thread", true, true, room, "reserved, multiplied"},
        {"no room for it", false, false, room, "refused"},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const std::string answer = inChildWithAddressSpace(
            c.reserveFirst ? std::uint64_t(1) << 40 : c.headroom,
            [&c] {
                if (c.reserveFirst) {
                    if (!reserveBlasBuffer())
                        return std::string("not reserved with room");
                    // Now the limit.
                    if (!limitAddressSpace(mappedBytes() + c.headroom))
                        return std::string("no limit set");
                    std::string product;
                    if (c.otherThread)
                        std::thread([&product] { product = multiply(300); }).join();
                    else
                        product = multiply(300);
                    return "reserved, " + product;
                }
                // Never a call into the library when its buffer cannot be mapped.
                return std::string(reserveBlasBuffer() ? "reserved" : "refused")
                       + (blasBufferReserved() ? " (marked reserved)" : "");
            },
            20);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_LT(secondsSince(start), 10.0) << c.name;
    }
#endif
}

TEST(MemoryLimits, FactorisationThatCannotFitEndsWithStatus4AndItsFigures)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    struct Case {
        const char* name;
        SparseLU lu;
        bool reserveFirst;        // the BLAS buffer taken before the limit
        std::uint64_t headroom;   // what the limit leaves once the pattern is analysed (the
                                  // multifrontal LU) or before anything (the other)
        const char* answer;       // status, and what the figure is
    };
    // A 200 x 200 grid: 40,000 unknowns whose factors take 15 to 30 MB.
    const Case cases[] = {
        {"multifrontal LU, buffer taken", SparseLU::Umfpack, true, 4 << 20, "status 4, factors"},
        {"multifrontal LU, no room for the buffer", SparseLU::Umfpack, false, 4 << 20,
         "status 4, buffer"},
        {"left-looking LU", SparseLU::Klu, false, 24 << 20, "status 4, factors"},
    };
    const PlaneSystem system = planeSystem(200);
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const std::string answer = inChildWithAddressSpace(std::uint64_t(1) << 40, [&] {
            RSparseDirectSolver solver(c.lu);
            if (c.reserveFirst && !reserveBlasBuffer())
                return std::string("not reserved with room");
            if (c.lu == SparseLU::Umfpack
                && solver.analysePattern(system.N, SolverIndex(system.values.size()),
                                         system.rows.data(), system.columns.data())
                       != kSparseSolved)
                return std::string("not analysed with room");
            if (!limitAddressSpace(mappedBytes() + c.headroom))
                return std::string("no limit set");
            const int status = solve(solver, system);
            const std::uint64_t needed = solver.memoryNeeded();
            const bool figures = needed > solver.memoryRoomSeen().bytes
                                 && solver.memoryRoomSeen().addressSpaceLimited;
            return "status " + std::to_string(status) + ", "
                   + (!figures ? "no figures"
                      : needed == kBlasBufferBytes ? "buffer"
                                                   : "factors");
        });
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_LT(secondsSince(start), 20.0) << c.name;
    }
    // With the memory there, the same system is solved by both.
    for (SparseLU lu : {SparseLU::Klu, SparseLU::Umfpack}) {
        const std::string answer = inChildWithAddressSpace(std::uint64_t(1) << 40, [&] {
            RSparseDirectSolver solver(lu);
            return "status " + std::to_string(solve(solver, system));
        });
        EXPECT_EQ(answer, "status 0");
    }
#endif
}

TEST(MemoryLimits, SizesAndMessagesReadAsTheUserReadsThem)
{
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {512, "512 bytes"},
        {std::uint64_t(340) << 10, "340 KB"},
        {std::uint64_t(130) << 20, "130 MB"},
        {std::uint64_t(3) << 29, "1.5 GB"},
        {std::uint64_t(149) << 30, "149 GB"},
        {std::uint64_t(5) << 40, "5.0 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memorySizeText(c.bytes), c.text);
    RMemoryRoom limited;
    limited.bytes = std::uint64_t(40) << 20;
    limited.addressSpaceLimited = true;
    EXPECT_EQ(notEnoughMemoryText("the work buffer of the sparse solver needs", kBlasBufferBytes,
                                  limited),
              "not enough memory: the work buffer of the sparse solver needs 130 MB, and the "
              "address space limit leaves 40 MB");
    RMemoryRoom machine;
    machine.bytes = std::uint64_t(19) << 30;
    EXPECT_EQ(notEnoughMemoryText("the mesh of about 497,000,000 points needs at least",
                                  std::uint64_t(139) << 30, machine),
              "not enough memory: the mesh of about 497,000,000 points needs at least 139 GB, and "
              "only 19 GB are available");
}
