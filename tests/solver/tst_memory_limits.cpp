// The linear solvers when memory runs short: the BLAS gets its buffer before a factorisation
// and never waits for one inside it, and a factorisation that cannot fit ends with status 4
// and its figures instead of failing somewhere deep inside or not at all. Every limited case
// runs in a forked child; this process itself never calls the BLAS, so each child starts
// without its buffer.
#include "tests/common/AddressSpaceLimit.h"

#include "solver/linear/RBlasBuffer.h"
#include "solver/linear/RSparseDirectSolver.h"

#include <SuiteSparse_config.h>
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

int solveInto(RSparseDirectSolver& solver, const PlaneSystem& s, std::vector<double>& x)
{
    x.assign(std::size_t(s.N), 0.0);
    const SolverIndex nz = SolverIndex(s.values.size());
    int status = -1;
    solver.QX_Sparse(s.N, nz, s.values.data(), s.rows.data(), s.columns.data(), s.b.data(),
                     x.data(), 20 * (nz + 2 * s.N), 20 * (4 * nz + 17 * s.N), status);
    return status;
}

[[maybe_unused]] int solve(RSparseDirectSolver& solver, const PlaneSystem& s)
{
    std::vector<double> x;
    return solveInto(solver, s, x);
}

// While it lives, the sparse LU library's allocations (its ordering's included) go on to the
// functions the solver gave it, but for the one counted `refused` (from 1; 0 refuses none),
// which fails as a full memory would fail it; the blocks it hands out and gets back are
// counted. For one thread's solver, made after the solver that first gave the library its
// functions.
class RefusedAllocation {
public:
    explicit RefusedAllocation(long long refused)
        : malloc_(SuiteSparse_config.malloc_func), calloc_(SuiteSparse_config.calloc_func),
          realloc_(SuiteSparse_config.realloc_func), free_(SuiteSparse_config.free_func)
    {
        current = this;
        refused_ = refused;
        SuiteSparse_config.malloc_func = [](std::size_t n) {
            return current->handedOut(current->refuses() ? nullptr : current->malloc_(n));
        };
        SuiteSparse_config.calloc_func = [](std::size_t count, std::size_t size) {
            return current->handedOut(current->refuses() ? nullptr : current->calloc_(count, size));
        };
        SuiteSparse_config.realloc_func = [](void* p, std::size_t n) -> void* {
            if (!p)
                return current->handedOut(current->refuses() ? nullptr : current->malloc_(n));
            if (n == 0) {
                current->free_(p);
                --current->held_;
                return nullptr;
            }
            return current->refuses() ? nullptr : current->realloc_(p, n);
        };
        SuiteSparse_config.free_func = [](void* p) {
            if (p)
                --current->held_;
            current->free_(p);
        };
    }
    ~RefusedAllocation()
    {
        SuiteSparse_config.malloc_func = malloc_;
        SuiteSparse_config.calloc_func = calloc_;
        SuiteSparse_config.realloc_func = realloc_;
        SuiteSparse_config.free_func = free_;
        current = nullptr;
    }
    long long made() const { return made_; }
    // Blocks handed out and not given back.
    long long held() const { return held_; }
    void refuseNone() { refused_ = 0; }

private:
    bool refuses() { return ++made_ == refused_; }
    void* handedOut(void* p)
    {
        held_ += p ? 1 : 0;
        return p;
    }

    static inline RefusedAllocation* current = nullptr;
    void* (*const malloc_)(std::size_t);
    void* (*const calloc_)(std::size_t, std::size_t);
    void* (*const realloc_)(void*, std::size_t);
    void (*const free_)(void*);
    long long made_ = 0;
    long long held_ = 0;
    long long refused_ = 0;
};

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

// Regression: an allocation of the ordering that failed (memory that ran out while the plate's
// pattern was analysed) ended the run with status 7 "linear solve failed: sparse solver
// failure", as a matrix the LU cannot factorise does, and left the ordering's workspace behind.
// Whichever allocation of the analysis, the ordering or the factorisation fails, the solve ends
// with status 4 (not enough memory), the same solver solves the system once the memory is
// back, and every block the library took is given back.
TEST(MemoryLimits, EveryAllocationOfTheLUThatFailsIsStatus4)
{
    // A 60 x 60 grid, whose ordering tries nested dissection as well.
    const PlaneSystem system = planeSystem(60);
    for (SparseLU lu : {SparseLU::Klu, SparseLU::Umfpack}) {
        const char* name = lu == SparseLU::Klu ? "left-looking LU" : "multifrontal LU";
        std::vector<double> reference, x;
        long long allocations = 0;
        {
            RSparseDirectSolver solver(lu);
            RefusedAllocation counted(0);
            ASSERT_EQ(solveInto(solver, system, reference), kSparseSolved) << name;
            allocations = counted.made();
        }
        ASSERT_GT(allocations, 10) << name;
        int refused = 0;
        for (long long k = 1; k <= allocations; ++k) {
            RefusedAllocation failing(k);
            {
                RSparseDirectSolver solver(lu);
                const int status = solveInto(solver, system, x);
                // A few failures the library gets round by itself (a smaller block, or the
                // ordering of minimum degree alone, whose solution differs in its last bits).
                EXPECT_TRUE(status == kSparseNoMemory || status == kSparseSolved)
                    << name << ", allocation " << k << " of " << allocations << ": status "
                    << status;
                refused += status == kSparseNoMemory ? 1 : 0;
                failing.refuseNone();
                EXPECT_EQ(solveInto(solver, system, x), kSparseSolved)
                    << name << ", allocation " << k;
                if (status == kSparseNoMemory) {
                    EXPECT_EQ(x, reference) << name << ", allocation " << k;
                } else {
                    for (std::size_t i = 0; i < x.size(); ++i)
                        ASSERT_NEAR(x[i], reference[i], 1e-12) << name << ", allocation " << k;
                }
            }
            EXPECT_EQ(failing.held(), 0) << name << ", allocation " << k << ": blocks left behind";
        }
        EXPECT_GT(refused, allocations / 2) << name;
    }
}

TEST(MemoryLimits, SizesAndMessagesReadAsTheUserReadsThem)
{
    struct Size {
        std::uint64_t bytes;
        const char* text;
    };
    const Size sizes[] = {
        {512, "512 bytes"},
        {std::uint64_t(340) << 10, "340 KB"},
        {std::uint64_t(130) << 20, "130 MB"},
        {std::uint64_t(3) << 29, "1.5 GB"},
        {std::uint64_t(149) << 30, "149 GB"},
        {std::uint64_t(5) << 40, "5.0 TB"},
    };
    for (const Size& c : sizes)
        EXPECT_EQ(memorySizeText(c.bytes), c.text);

    const auto room = [](double megabytes, bool limited) {
        RMemoryRoom r;
        r.bytes = std::uint64_t(megabytes * 1048576.0);
        r.addressSpaceLimited = limited;
        return r;
    };
    const RMemoryRoom unknown;
    const std::string factors = "the factorisation of the linear system needs";
    struct Message {
        const char* what;
        std::string need;
        MemoryFigure figure;
        std::uint64_t bytes;
        RMemoryRoom room;
        const char* text;
    };
    // Regression: a request that failed within its estimate, or whose figure rounds to the
    // room's, read as if it had fitted ("needs at least 2.1 MB, and the address space limit
    // leaves 2.8 MB", "needs 130 MB, and the address space limit leaves 130 MB"); it says what
    // was refused instead.
    const Message messages[] = {
        {"a request beyond the limit", "the work buffer of the sparse solver needs",
         MemoryFigure::need, kBlasBufferBytes, room(40, true),
         "not enough memory: the work buffer of the sparse solver needs 130 MB, and the address "
         "space limit leaves 40 MB"},
        {"an estimate beyond the machine", "the mesh of about 497,000,000 points needs",
         MemoryFigure::atLeast, std::uint64_t(139) << 30, room(19 * 1024, false),
         "not enough memory: the mesh of about 497,000,000 points needs at least 139 GB, and "
         "only 19 GB are available"},
        {"an estimate", "the work arrays of this problem need", MemoryFigure::about,
         std::uint64_t(2150) << 20, room(900, false),
         "not enough memory: the work arrays of this problem need about 2.1 GB, and only 900 MB "
         "are available"},
        {"a failure within the estimate", factors, MemoryFigure::atLeast,
         std::uint64_t(2.1 * 1048576), room(2.8, true),
         "not enough memory: the factorisation of the linear system needs more than the 2.8 MB "
         "the address space limit leaves"},
        {"a figure that rounds to the room's", "the work buffer of the sparse solver needs",
         MemoryFigure::need, kBlasBufferBytes, room(129.7, true),
         "not enough memory: the work buffer of the sparse solver needs more than the 130 MB "
         "the address space limit leaves"},
        {"a failure before any estimate", factors, MemoryFigure::atLeast, 0, room(19, true),
         "not enough memory: the factorisation of the linear system needs more than the 19 MB "
         "the address space limit leaves"},
        {"a failure within the machine's memory", factors, MemoryFigure::atLeast,
         std::uint64_t(25) << 20, room(19 * 1024, false),
         "not enough memory: the factorisation of the linear system needs more than the 19 GB "
         "that are available"},
        {"what the run held", "an allocation failed while the run held", MemoryFigure::held,
         std::uint64_t(300) << 20, room(4.4, true),
         "not enough memory: an allocation failed while the run held 300 MB, and the address "
         "space limit leaves 4.4 MB"},
        {"what the run held, below the room", "an allocation failed while the run held",
         MemoryFigure::held, std::uint64_t(1) << 30, room(19 * 1024, false),
         "not enough memory: an allocation failed while the run held 1.0 GB, and only 19 GB are "
         "available"},
        {"an estimate without a room", factors, MemoryFigure::atLeast, std::uint64_t(25) << 20,
         unknown, "not enough memory: the factorisation of the linear system needs at least 25 MB"},
        {"no figure and no room", factors, MemoryFigure::atLeast, 0, unknown,
         "not enough memory: the factorisation of the linear system needs more than there is"},
    };
    for (const Message& m : messages)
        EXPECT_EQ(notEnoughMemoryText(m.need, m.figure, m.bytes, m.room), m.text) << m.what;
}
