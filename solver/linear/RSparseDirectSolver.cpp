#include "solver/linear/RSparseDirectSolver.h"

#include "solver/linear/RBlasBuffer.h"
#include "solver/linear/RLargeBlockMemory.h"
#include "solver/linear/RWorkerCrew.h"

#include <klu.h>
#include <umfpack.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

static_assert(std::is_same_v<SolverIndex, SuiteSparse_long>,
              "the sparse LU's 64-bit index must be the solver's index type");

namespace {
// mapIntoAnalysedPattern: a listed position lies outside the analysed pattern.
constexpr int kNotContained = -1;
// A factorisation whose smallest pivot is this far below its largest counts as singular, as
// the band solver's absolute pivot tolerance does; each row is scaled by its largest entry
// first, so the pivots compared here are relative.
constexpr double kSingularPivotRatio = 1e-15;
// Reusing the previous pivot order is accepted while the pivots' spread (smallest over
// largest) stays within this factor of the one a fresh factorisation gave; a pivot order that
// no longer fits the values shows as a pivot that has shrunk or grown out of proportion, and
// the pivots are then chosen afresh. (The pivot growth over the whole factors would tell the
// same at several times the cost of the factorisation itself.)
constexpr double kReusedPivotSpreadRatio = 1e-2;
// Factors estimated below this size are made without asking the system for room first.
constexpr std::uint64_t kFactorsLookedAt = std::uint64_t(16) << 20;
// A list is gone through by at most this many threads at a time, the caller's included, in
// parts of at least setListPartLeast() entries, about four for each thread.
constexpr int kMostListParts = 8;
constexpr int kPartsPerThread = 4;
} // namespace

struct RSparseDirectSolver::Impl {
    klu_l_common common;
    klu_l_symbolic* symbolic = nullptr;
    klu_l_numeric* numeric = nullptr;

    double umfControl[UMFPACK_CONTROL];
    double umfInfo[UMFPACK_INFO];
    void* umfSymbolic = nullptr;
    void* umfNumeric = nullptr;

    bool analysed() const { return symbolic || umfSymbolic; }
};

RSparseDirectSolver::RSparseDirectSolver(SparseLU lu) : impl_(std::make_unique<Impl>()), lu_(lu)
{
    adviseLargeBlocksOfSparseLU();
    klu_l_defaults(&impl_->common);
    // Rows are scaled here, while the values are scattered into the compressed columns: the
    // library's own scaling pass would also re-check the pattern this class has already
    // validated, and costs more than the refactorisation itself.
    impl_->common.scale = -1;

    double* control = impl_->umfControl;
    umfpack_dl_defaults(control);
    // The same row scaling as above, done here; no iterative refinement, as with KLU: the
    // Newton iteration corrects what the solve leaves.
    control[UMFPACK_SCALE] = UMFPACK_SCALE_NONE;
    control[UMFPACK_IRSTEP] = 0;
    // Minimum degree, and nested dissection in its place when minimum degree leaves much
    // fill: on large plane meshes nested dissection gives a third less fill and numeric work,
    // which every Newton iteration's factorisation saves again; on small ones its dearer
    // analysis does not pay.
    control[UMFPACK_ORDERING] = UMFPACK_ORDERING_CHOLMOD;
    // The ordering of A + A' with diagonal pivots preferred: the stencil matrices have a full
    // diagonal and a nearly symmetric pattern. Left to choose, the library takes the
    // unsymmetric strategy for a pattern analysed in advance, whose boundary rows list their
    // stencils' positions too, and its factors then cost several times the work.
    control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
}

RSparseDirectSolver::~RSparseDirectSolver()
{
    releaseFactors();
    releaseKeptBlocks();
}

void RSparseDirectSolver::releaseFactors()
{
    factorsHeld_ = false;
    if (impl_->numeric)
        klu_l_free_numeric(&impl_->numeric, &impl_->common);
    if (impl_->symbolic)
        klu_l_free_symbolic(&impl_->symbolic, &impl_->common);
    if (impl_->umfNumeric)
        umfpack_dl_free_numeric(&impl_->umfNumeric);
    if (impl_->umfSymbolic)
        umfpack_dl_free_symbolic(&impl_->umfSymbolic);
}

bool RSparseDirectSolver::samePattern(SolverIndex N, SolverIndex nz, const SolverIndex* rows,
                                      const SolverIndex* columns, const ListParts& parts)
{
    if (!impl_->analysed() || N != N_ || nz != nz_)
        return false;
    if (parts.empty())
        return samePatternIn(0, nz, N, rows, columns);
    std::vector<char> same(parts.size());
    crew().run(static_cast<int>(parts.size()), [&](int k) {
        const ListPart& part = parts[static_cast<std::size_t>(k)];
        same[static_cast<std::size_t>(k)] = samePatternIn(part.begin, part.end, N, rows, columns);
    });
    return std::all_of(same.begin(), same.end(), [](char c) { return c != 0; });
}

bool RSparseDirectSolver::samePatternIn(SolverIndex begin, SolverIndex end, SolverIndex N,
                                        const SolverIndex* rows, const SolverIndex* columns) const
{
    // Each position of the list held maps to its own slot of the compressed columns, and a
    // slot stands for one position: the list is the same where every position is its slot's.
    // (A copy of the list to compare with took two more arrays of the list's length.)
    const SolverIndex* slotOf = listToColumnSlot_.data();
    const SolverIndex* start = columnStart_.data();
    const SolverIndex* rowOf = rowIndex_.data();
    for (SolverIndex t = begin; t < end; ++t) {
        const SolverIndex c = columns[t] - 1, slot = slotOf[t];
        if (c < 0 || c >= N || slot < start[c] || slot >= start[c + 1] || rowOf[slot] != rows[t] - 1)
            return false;
    }
    return true;
}

int RSparseDirectSolver::mapIntoAnalysedPattern(SolverIndex N, SolverIndex nz,
                                                 const SolverIndex* rows, const SolverIndex* columns,
                                                 const ListParts& parts)
{
    if (!impl_->analysed() || N != N_)
        return kNotContained;
    const std::size_t slots = rowIndex_.size();
    if (slotMark_.size() != slots)
        slotMark_.assign(slots, 0);
    if (!parts.empty()) {
        // The parts list rows of their own, so the positions each marks are its own too. The
        // slots go straight where they are kept; should a part meet anything but positions of
        // the pattern, each listed once, the whole list is mapped again below, and whatever it
        // finds, the list held before is not held any more.
        ++markRound_;
        if (listToColumnSlot_.size() < static_cast<std::size_t>(nz))
            listToColumnSlot_.resize(static_cast<std::size_t>(nz));
        std::vector<int> mapped(parts.size());
        crew().run(static_cast<int>(parts.size()), [&](int k) {
            const ListPart& part = parts[static_cast<std::size_t>(k)];
            mapped[static_cast<std::size_t>(k)] =
                mapRange(part.begin, part.end, N, rows, columns, listToColumnSlot_.data());
        });
        if (std::all_of(mapped.begin(), mapped.end(), [](int m) { return m == kSparseSolved; })) {
            nz_ = nz;
            return kSparseSolved;
        }
        nz_ = -1;
    }
    ++markRound_;
    mappedSlots_.resize(static_cast<std::size_t>(nz));
    const int mapped = mapRange(0, nz, N, rows, columns, mappedSlots_.data());
    if (mapped != kSparseSolved)
        return mapped;
    listToColumnSlot_.swap(mappedSlots_);
    // The previous list's slots are not kept for the next mapping: at 1e6 points they are as
    // large as the list, and the next mapping, if any, takes them from the heap again.
    std::vector<SolverIndex>().swap(mappedSlots_);
    nz_ = nz;
    return kSparseSolved;
}

int RSparseDirectSolver::mapRange(SolverIndex begin, SolverIndex end, SolverIndex N,
                                  const SolverIndex* rows, const SolverIndex* columns,
                                  SolverIndex* slotOf)
{
    bool contained = true;
    for (SolverIndex t = begin; t < end; ++t) {
        if (rows[t] < 1 || rows[t] > N || columns[t] < 1 || columns[t] > N)
            return kSparseInvalidList;
        if (!contained)
            continue;
        const std::size_t c = static_cast<std::size_t>(columns[t] - 1);
        const SolverIndex* first = rowIndex_.data() + columnStart_[c];
        const SolverIndex* last = rowIndex_.data() + columnStart_[c + 1];
        const SolverIndex* at = std::lower_bound(first, last, rows[t] - 1);
        if (at == last || *at != rows[t] - 1) {
            contained = false;
            continue;
        }
        const std::size_t slot = static_cast<std::size_t>(at - rowIndex_.data());
        if (slotMark_[slot] == markRound_)
            return kSparseInvalidList; // a position listed twice
        slotMark_[slot] = markRound_;
        slotOf[t] = static_cast<SolverIndex>(slot);
    }
    return contained ? kSparseSolved : kNotContained;
}

int RSparseDirectSolver::analyseWithPreviousPattern(SolverIndex N, SolverIndex nz,
                                                    const SolverIndex* rows,
                                                    const SolverIndex* columns)
{
    // The listed positions first, then those of the analysed pattern that the list does not
    // hold (the marks of the failed mapping tell which were met before it stopped, so they are
    // set afresh here).
    std::vector<SolverIndex> unionRows(rows, rows + nz), unionColumns(columns, columns + nz);
    if (impl_->analysed() && N == N_) {
        ++markRound_;
        for (SolverIndex t = 0; t < nz; ++t) {
            const std::size_t c = static_cast<std::size_t>(columns[t] - 1);
            const SolverIndex* first = rowIndex_.data() + columnStart_[c];
            const SolverIndex* last = rowIndex_.data() + columnStart_[c + 1];
            const SolverIndex* at = std::lower_bound(first, last, rows[t] - 1);
            if (at != last && *at == rows[t] - 1)
                slotMark_[static_cast<std::size_t>(at - rowIndex_.data())] = markRound_;
        }
        for (std::size_t c = 0; c + 1 < columnStart_.size(); ++c)
            for (SolverIndex s = columnStart_[c]; s < columnStart_[c + 1]; ++s)
                if (slotMark_[static_cast<std::size_t>(s)] != markRound_) {
                    unionRows.push_back(rowIndex_[static_cast<std::size_t>(s)] + 1);
                    unionColumns.push_back(static_cast<SolverIndex>(c) + 1);
                }
    }
    // The marks are made afresh for the new pattern below; not held through its analysis.
    std::vector<SolverIndex>().swap(slotMark_);
    const SolverIndex count = static_cast<SolverIndex>(unionRows.size());
    const int analysed = analyse(N, count, unionRows.data(), unionColumns.data());
    if (analysed != kSparseSolved)
        return analysed;
    listToColumnSlot_.resize(static_cast<std::size_t>(nz));
    nz_ = nz;
    slotMark_.assign(rowIndex_.size(), 0);
    markRound_ = 0;
    return kSparseSolved;
}

int RSparseDirectSolver::analyse(SolverIndex N, SolverIndex nz, const SolverIndex* rows,
                                 const SolverIndex* columns, bool listSlots)
{
    for (SolverIndex t = 0; t < nz; ++t)
        if (rows[t] < 1 || rows[t] > N || columns[t] < 1 || columns[t] > N)
            return kSparseInvalidList;

    releaseFactors();
    N_ = 0;
    nz_ = 0;
    factorsEstimate_ = 0;
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t count = static_cast<std::size_t>(nz);

    // The library's analysis takes more memory than anything else of the run at the time, so
    // the work arrays of the distribution below are freed before it starts and the values'
    // arrays are made after it has given its own back: their pages are then ones it touched,
    // not fresh ones the kernel must zero (a tenth of the whole run's memory at 1e5 points).
    std::vector<double>().swap(columnValues_);
    {
        // Order the list by row (counting sort), then distribute it into columns in that
        // order: each column's rows come out ascending, and every listed non-zero learns its
        // slot.
        std::vector<SolverIndex> next(n + 1, 0);
        for (SolverIndex t = 0; t < nz; ++t)
            ++next[static_cast<std::size_t>(rows[t])];
        for (std::size_t r = 1; r <= n; ++r)
            next[r] += next[r - 1];
        std::vector<SolverIndex> listByRow(count); // the listed non-zeros ordered by row
        for (SolverIndex t = 0; t < nz; ++t)
            listByRow[static_cast<std::size_t>(next[static_cast<std::size_t>(rows[t] - 1)]++)] = t;

        columnStart_.assign(n + 1, 0);
        for (SolverIndex t = 0; t < nz; ++t)
            ++columnStart_[static_cast<std::size_t>(columns[t])];
        for (std::size_t c = 1; c <= n; ++c)
            columnStart_[c] += columnStart_[c - 1];
        next.assign(columnStart_.begin(), columnStart_.end() - 1); // next free slot per column
        rowIndex_.resize(count);
        if (listSlots)
            listToColumnSlot_.resize(count);
        else
            std::vector<SolverIndex>().swap(listToColumnSlot_);
        for (SolverIndex t : listByRow) {
            const std::size_t c = static_cast<std::size_t>(columns[t] - 1);
            const SolverIndex slot = next[c]++;
            rowIndex_[static_cast<std::size_t>(slot)] = rows[t] - 1;
            if (listSlots)
                listToColumnSlot_[static_cast<std::size_t>(t)] = slot;
        }
    }
    for (std::size_t c = 0; c < n; ++c)
        for (SolverIndex s = columnStart_[c] + 1; s < columnStart_[c + 1]; ++s)
            if (rowIndex_[static_cast<std::size_t>(s)] == rowIndex_[static_cast<std::size_t>(s - 1)])
                return kSparseInvalidList;

    if (lu_ == SparseLU::Klu) {
        impl_->symbolic = klu_l_analyze(N, columnStart_.data(), rowIndex_.data(), &impl_->common);
        if (!impl_->symbolic) {
            if (impl_->common.status == KLU_OUT_OF_MEMORY)
                return outOfMemory();
            return impl_->common.status == KLU_INVALID ? kSparseInvalidList : kSparseFailed;
        }
        // The factors as the ordering predicts them without pivoting, each entry a value and a
        // row index, and the factorisation's vectors of N: some four fifths of its peak.
        factorsEstimate_ = std::uint64_t(
            (impl_->symbolic->lnz + impl_->symbolic->unz) * (sizeof(double) + sizeof(SolverIndex))
            + 10.0 * double(N) * sizeof(double));
    } else {
        // Analysed from the pattern alone (no values), so that the analysis depends on nothing
        // that changes while it is kept. An ordering that fails leaves its workspace behind:
        // what the failed analysis still holds is given back here.
        RSparseLUBlocksNoted blocks;
        const SuiteSparse_long status =
            umfpack_dl_symbolic(N, N, columnStart_.data(), rowIndex_.data(), nullptr,
                                &impl_->umfSymbolic, impl_->umfControl, impl_->umfInfo);
        if (status != UMFPACK_OK) {
            if (impl_->umfSymbolic)
                umfpack_dl_free_symbolic(&impl_->umfSymbolic);
            blocks.giveBack();
            // The fill-reducing ordering is made by another library of the suite (and the
            // nested dissection it calls), whose failure the analysis reports as a failed
            // ordering: on a pattern checked as this one is, square, in range and without
            // duplicates, that fails only for want of memory.
            if (status == UMFPACK_ERROR_out_of_memory || status == UMFPACK_ERROR_ordering_failed)
                return outOfMemory();
            return status == UMFPACK_ERROR_invalid_matrix ? kSparseInvalidList : kSparseFailed;
        }
        // What the numeric factorisation takes before it can start: the exact size of the
        // factors' first block by the analysis, and its fixed part (a double and twelve
        // integers per unknown). It peaks at about twice that; the analysis's own estimate of
        // the peak is an upper bound far too loose (some 30 times) to refuse anything on.
        const double* info = impl_->umfInfo;
        factorsEstimate_ = std::uint64_t(info[UMFPACK_VARIABLE_INIT_ESTIMATE]
                                             * info[UMFPACK_SIZE_OF_UNIT]
                                         + double(N) * (sizeof(double) + 12 * sizeof(SolverIndex)));
        scaledRightHandSide_.assign(n, 0.0);
        solveIndexWork_.assign(n, 0);
        solveValueWork_.assign(n, 0.0);
    }
    columnValues_.assign(count, 0.0);
    rowScale_.assign(n, 1.0);
    ++analyses_;
    N_ = N;
    nz_ = nz;
    return kSparseSolved;
}

int RSparseDirectSolver::factorise()
{
    ++factorisations_;
    factorsRepeatable_ = lu_ == SparseLU::Umfpack;
    weakestUnknown_ = -1;
    return lu_ == SparseLU::Klu ? factoriseKlu() : factoriseUmfpack();
}

RMemoryRoom RSparseDirectSolver::roomForFactors()
{
    RMemoryRoom room = memoryRoom();
    // The large blocks kept from the last factorisation serve the next one.
    const std::uint64_t kept = keptBlockBytes();
    room.bytes = room.bytes > UINT64_MAX - kept ? UINT64_MAX : room.bytes + kept;
    return room;
}

bool RSparseDirectSolver::factorisationFits(std::uint64_t bytes)
{
    // Small factors are not worth the look (a few hundredths of a millisecond, against
    // factorisations of less): where even they do not fit, the library's own failure says so.
    if (bytes < kFactorsLookedAt)
        return true;
    const RMemoryRoom room = roomForFactors();
    if (room.holds(bytes))
        return true;
    memoryNeeded_ = bytes;
    memoryRoomSeen_ = room;
    return false;
}

int RSparseDirectSolver::outOfMemory()
{
    // Measured once the library has given back what it held: the work needed that and the
    // request that was refused, more than the room it leaves. The estimate may be smaller
    // (the failure came within it) or missing (the analysis failed).
    memoryNeeded_ = factorsEstimate_;
    memoryRoomSeen_ = roomForFactors();
    return kSparseNoMemory;
}

int RSparseDirectSolver::factoriseUmfpack()
{
    if (impl_->umfNumeric)
        umfpack_dl_free_numeric(&impl_->umfNumeric);
    // The dense kernels' buffer is taken before the factorisation, never inside it (see
    // RBlasBuffer.h), and the factors are not started when their estimate does not fit.
    if (!reserveBlasBuffer()) {
        memoryNeeded_ = kBlasBufferBytes;
        memoryRoomSeen_ = memoryRoom();
        return kSparseNoMemory;
    }
    if (!factorisationFits(factorsEstimate_))
        return kSparseNoMemory;
    const SuiteSparse_long status =
        umfpack_dl_numeric(columnStart_.data(), rowIndex_.data(), columnValues_.data(),
                           impl_->umfSymbolic, &impl_->umfNumeric, impl_->umfControl,
                           impl_->umfInfo);
    ++fullFactorisations_;
    // The reciprocal pivot spread, smallest over largest magnitude of U's diagonal, as KLU
    // estimates it; a structurally or numerically zero pivot gives 0.
    const double spread = impl_->umfInfo[UMFPACK_RCOND];
    pivotSpread_ = spread;
    if (status == UMFPACK_OK && !(spread < kSingularPivotRatio))
        return kSparseSolved;
    if (status == UMFPACK_ERROR_out_of_memory) {
        if (impl_->umfNumeric)
            umfpack_dl_free_numeric(&impl_->umfNumeric);
        return outOfMemory();
    }
    findWeakestUnknown();
    if (impl_->umfNumeric)
        umfpack_dl_free_numeric(&impl_->umfNumeric);
    if (status == UMFPACK_OK || status == UMFPACK_WARNING_singular_matrix)
        return kSparseSingular;
    return status == UMFPACK_ERROR_invalid_matrix ? kSparseInvalidList : kSparseFailed;
}

int RSparseDirectSolver::factoriseKlu()
{
    klu_l_common& common = impl_->common;
    SolverIndex* Ap = columnStart_.data();
    SolverIndex* Ai = rowIndex_.data();
    double* Ax = columnValues_.data();

    if (impl_->numeric) {
        // Same pattern as before: try the previous pivot order, which needs no allocation.
        if (klu_l_refactor(Ap, Ai, Ax, impl_->symbolic, impl_->numeric, &common)
            && klu_l_rcond(impl_->symbolic, impl_->numeric, &common)
            && !(common.rcond < kReusedPivotSpreadRatio * spreadOfLastFullFactorisation_)
            && !(common.rcond < kSingularPivotRatio)) {
            factorsRepeatable_ = true;
            pivotSpread_ = common.rcond;
            return kSparseSolved;
        }
        klu_l_free_numeric(&impl_->numeric, &common);
    }

    if (!factorisationFits(factorsEstimate_))
        return kSparseNoMemory;
    impl_->numeric = klu_l_factor(Ap, Ai, Ax, impl_->symbolic, &common);
    ++fullFactorisations_;
    if (!impl_->numeric) {
        if (common.status == KLU_OUT_OF_MEMORY)
            return outOfMemory();
        if (common.status == KLU_SINGULAR) {
            weakestUnknown_ = common.singular_col < N_ ? common.singular_col : -1;
            return kSparseSingular;
        }
        return common.status == KLU_INVALID ? kSparseInvalidList : kSparseFailed;
    }
    if (!klu_l_rcond(impl_->symbolic, impl_->numeric, &common)) {
        klu_l_free_numeric(&impl_->numeric, &common);
        return common.status == KLU_OUT_OF_MEMORY ? outOfMemory() : kSparseFailed;
    }
    if (common.rcond < kSingularPivotRatio) {
        // Not kept: the next call chooses its pivots afresh.
        findWeakestUnknown();
        klu_l_free_numeric(&impl_->numeric, &common);
        return kSparseSingular;
    }
    spreadOfLastFullFactorisation_ = common.rcond;
    pivotSpread_ = common.rcond;
    return kSparseSolved;
}

int RSparseDirectSolver::analysePattern(SolverIndex N, SolverIndex count, const SolverIndex* rows,
                                        const SolverIndex* columns)
{
    if (lu_ != SparseLU::Umfpack)
        return kSparseSolved;
    if (N < 1 || count < 1 || !rows || !columns)
        return kSparseInvalidList;
    try {
        const int analysed = analyse(N, count, rows, columns, false);
        if (analysed != kSparseSolved)
            return analysed;
    } catch (const std::bad_alloc&) {
        releaseFactors();
        N_ = 0;
        return outOfMemory();
    }
    // No list has been mapped yet: the next one is looked up in the pattern, and the pattern's
    // own slots were not kept.
    nz_ = -1;
    slotMark_.assign(rowIndex_.size(), 0);
    markRound_ = 0;
    return kSparseSolved;
}

void RSparseDirectSolver::QX_Sparse(const SolverIndex& N, const SolverIndex& nz, const double* values,
                                    const SolverIndex* rows, const SolverIndex* columns,
                                    const double* rightHandSide, double* solution,
                                    const SolverIndex& /*workSize1*/, const SolverIndex& /*workSize2*/,
                                    int& status)
{
    if (N < 1 || nz < 0 || (nz > 0 && (!values || !rows || !columns)) || !rightHandSide || !solution) {
        status = kSparseInvalidList;
        return;
    }
    if (nz == 0) {
        status = kSparseSingular; // no entries at all
        return;
    }
    try {
        // A long list of a plane mesh is gone through in parts, in threads of their own.
        const ListParts parts = lu_ == SparseLU::Umfpack ? listParts(N, nz, rows) : ListParts();
        if (!parts.empty())
            ++listsInParts_;
        const bool patternKept = samePattern(N, nz, rows, columns, parts);
        if (!patternKept || !reuseFactorisation_)
            factorsHeld_ = false;
        if (!patternKept) {
            int analysed = kSparseSolved;
            if (lu_ == SparseLU::Klu) {
                analysed = analyse(N, nz, rows, columns);
            } else {
                // The Jacobian of a plane mesh drops an entry wherever a difference quotient
                // comes out below 1e-20, so its pattern varies from one Newton iteration to
                // the next within the stencils' pattern. A list inside the analysed pattern
                // keeps the analysis (its other positions hold zeros); one that leaves it is
                // analysed together with the previous pattern, so the two alternate no more.
                analysed = mapIntoAnalysedPattern(N, nz, rows, columns, parts);
                if (analysed == kNotContained)
                    analysed = analyseWithPreviousPattern(N, nz, rows, columns);
            }
            if (analysed != kSparseSolved) {
                status = analysed;
                return;
            }
        }
        const bool same = scatterScaled(N, nz, values, rows, parts);
        if (same) {
            ++reusedFactorisations_;
        } else {
            factorsHeld_ = false;
            const int factorised = factorise();
            if (factorised != kSparseSolved) {
                status = factorised;
                return;
            }
            factorsHeld_ = factorsRepeatable_;
        }
        if (lu_ == SparseLU::Klu) {
            for (SolverIndex i = 0; i < N; ++i)
                solution[i] = rightHandSide[i] / rowScale_[static_cast<std::size_t>(i)];
            if (!klu_l_solve(impl_->symbolic, impl_->numeric, N, 1, solution, &impl_->common)) {
                status = kSparseFailed;
                return;
            }
        } else {
            double* b = scaledRightHandSide_.data();
            for (SolverIndex i = 0; i < N; ++i)
                b[i] = rightHandSide[i] / rowScale_[static_cast<std::size_t>(i)];
            if (umfpack_dl_wsolve(UMFPACK_A, columnStart_.data(), rowIndex_.data(),
                                  columnValues_.data(), solution, b, impl_->umfNumeric,
                                  impl_->umfControl, impl_->umfInfo, solveIndexWork_.data(),
                                  solveValueWork_.data())
                != UMFPACK_OK) {
                status = kSparseFailed;
                return;
            }
        }
        status = kSparseSolved;
    } catch (const std::bad_alloc&) {
        releaseFactors();
        N_ = 0;
        status = outOfMemory();
    }
}

bool RSparseDirectSolver::scatterScaled(SolverIndex N, SolverIndex nz, const double* values,
                                        const SolverIndex* rows, const ListParts& parts)
{
    // Each row is divided by its largest magnitude (a row of zeros by 1), so that pivoting and
    // the singularity test see rows of comparable size.
    //
    // The factors depend on nothing but the scaled values in their columns: when these come
    // out bit for bit as the ones factorised (the same list of a Newton iteration that forms
    // the same Jacobian again), a factorisation would make the same factors, and the ones held
    // serve as they are; the right-hand side is scaled by the rows' scales of now. Any other
    // value, -0 for 0 included, factorises afresh. Positions the list leaves out hold zeros.
    const bool clear = !factorsHeld_ && lu_ == SparseLU::Umfpack;
    if (parts.empty()) {
        scaleRows(0, N, 0, nz, values, rows);
        if (clear)
            std::fill(columnValues_.begin(), columnValues_.end(), 0.0);
        return scatterRange(0, nz, values, rows, factorsHeld_);
    }
    // A part's rows are its own, and each clears a stretch of the slots of its own; the values
    // go to their slots once every row is scaled and every slot cleared.
    const std::size_t count = parts.size(), slots = columnValues_.size();
    crew().run(static_cast<int>(count), [&](int k) {
        const ListPart& part = parts[static_cast<std::size_t>(k)];
        scaleRows(part.firstRow, part.endRow, part.begin, part.end, values, rows);
        const std::size_t u = static_cast<std::size_t>(k);
        if (clear)
            std::fill(columnValues_.begin() + static_cast<std::ptrdiff_t>(slots * u / count),
                      columnValues_.begin() + static_cast<std::ptrdiff_t>(slots * (u + 1) / count),
                      0.0);
    });
    std::vector<char> same(count);
    crew().run(static_cast<int>(count), [&](int k) {
        const ListPart& part = parts[static_cast<std::size_t>(k)];
        same[static_cast<std::size_t>(k)] =
            scatterRange(part.begin, part.end, values, rows, factorsHeld_);
    });
    return std::all_of(same.begin(), same.end(), [](char c) { return c != 0; });
}

void RSparseDirectSolver::scaleRows(SolverIndex firstRow, SolverIndex endRow, SolverIndex begin,
                                    SolverIndex end, const double* values, const SolverIndex* rows)
{
    double* scales = rowScale_.data();
    std::fill(scales + firstRow, scales + endRow, 0.0);
    for (SolverIndex t = begin; t < end; ++t) {
        double& scale = scales[rows[t] - 1];
        const double magnitude = std::fabs(values[t]);
        if (magnitude > scale)
            scale = magnitude;
    }
    for (SolverIndex r = firstRow; r < endRow; ++r)
        if (scales[r] == 0.0)
            scales[r] = 1.0;
}

bool RSparseDirectSolver::scatterRange(SolverIndex begin, SolverIndex end, const double* values,
                                       const SolverIndex* rows, bool same)
{
    const SolverIndex* slotOf = listToColumnSlot_.data();
    const double* scales = rowScale_.data();
    double* columnValues = columnValues_.data();
    for (SolverIndex t = begin; t < end; ++t) {
        double& slot = columnValues[slotOf[t]];
        const double scaled = values[t] / scales[rows[t] - 1];
        same = same && std::bit_cast<std::uint64_t>(scaled) == std::bit_cast<std::uint64_t>(slot);
        slot = scaled;
    }
    return same;
}

RSparseDirectSolver::ListParts RSparseDirectSolver::listParts(SolverIndex N, SolverIndex nz,
                                                              const SolverIndex* rows)
{
    const SolverIndex least = std::max<SolverIndex>(listPartLeast_, 1);
    if (nz / least < 2)
        return {};
    // Several parts for each thread, so that one whose thread the system holds up is short.
    const SolverIndex wanted = std::min<SolverIndex>(kPartsPerThread * crew().most(), nz / least);
    if (wanted < 2)
        return {};
    // Stretches of about equal length, each ending where the rows listed shortly after lie
    // above those listed shortly before: with several unknowns a point lists its rows by turns,
    // once for each point it couples to, and the next point's rows lie above them all.
    constexpr SolverIndex kLookAround = 256;
    const SolverIndex length = nz / wanted;
    auto splitsAt = [&](SolverIndex t, SolverIndex before) {
        for (SolverIndex u = t; u < std::min(nz, t + kLookAround); ++u)
            if (rows[u] <= before)
                return false;
        return true;
    };
    ListParts parts;
    SolverIndex begin = 0;
    for (SolverIndex k = 1; k <= wanted && begin < nz; ++k) {
        SolverIndex end = k == wanted ? nz : std::max(length * k, begin + 1);
        SolverIndex before = 0; // the highest row listed from a little before `end` on
        for (SolverIndex t = std::max(begin, end - kLookAround); t < end; ++t)
            before = std::max(before, rows[t]);
        const SolverIndex last = std::min(nz, end + std::max(length, kLookAround));
        while (end < nz && !(rows[end] > before && splitsAt(end, before))) {
            before = std::max(before, rows[end]);
            if (++end == last && last < nz)
                return {}; // no such place near: not listed point by point
        }
        parts.push_back({begin, end, 0, 0});
        begin = end;
    }
    if (parts.size() < 2)
        return {};
    // They serve when each lists rows within 1..N that lie above those of the one before: a
    // list made point by point does. A part then owns the rows from its lowest to the next
    // part's lowest.
    const std::size_t count = parts.size();
    std::vector<SolverIndex> lowest(count), highest(count);
    crew().run(static_cast<int>(count), [&](int k) {
        const ListPart& part = parts[static_cast<std::size_t>(k)];
        SolverIndex low = std::numeric_limits<SolverIndex>::max(), high = 0;
        for (SolverIndex t = part.begin; t < part.end; ++t) {
            low = std::min(low, rows[t]);
            high = std::max(high, rows[t]);
        }
        lowest[static_cast<std::size_t>(k)] = low;
        highest[static_cast<std::size_t>(k)] = high;
    });
    for (std::size_t k = 0; k < count; ++k) {
        if (lowest[k] < 1 || highest[k] > N || (k > 0 && lowest[k] <= highest[k - 1]))
            return {};
        parts[k].firstRow = k == 0 ? 0 : lowest[k] - 1;
    }
    for (std::size_t k = 0; k < count; ++k)
        parts[k].endRow = k + 1 < count ? parts[k + 1].firstRow : N;
    return parts;
}

RWorkerCrew& RSparseDirectSolver::crew()
{
    if (!crew_)
        crew_ = std::make_unique<RWorkerCrew>(
            std::min(kMostListParts, RWorkerCrew::usableProcessors()));
    return *crew_;
}

void RSparseDirectSolver::findWeakestUnknown()
{
    weakestUnknown_ = -1;
    const std::size_t n = static_cast<std::size_t>(N_);
    // The pivots in elimination order and the unknown (column) of each.
    std::vector<double> pivots(n);
    std::vector<SolverIndex> columnOf(n);
    if (lu_ == SparseLU::Umfpack) {
        if (!impl_->umfNumeric)
            return;
        SuiteSparse_long reciprocal = 0;
        if (umfpack_dl_get_numeric(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   columnOf.data(), pivots.data(), &reciprocal, nullptr,
                                   impl_->umfNumeric)
            != UMFPACK_OK)
            return;
    } else {
        if (!impl_->numeric || !impl_->numeric->Udiag)
            return;
        const double* diagonal = static_cast<const double*>(impl_->numeric->Udiag);
        std::copy(diagonal, diagonal + n, pivots.begin());
        std::copy(impl_->symbolic->Q, impl_->symbolic->Q + n, columnOf.begin());
    }
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < n; ++k) {
        const double a = std::fabs(pivots[k]);
        if (!(a >= smallest)) { // a NaN pivot counts as the smallest
            smallest = a;
            weakestUnknown_ = columnOf[k];
        }
    }
}

bool RSparseDirectSolver::solveAgain(bool transposed, const double* b, double* x)
{
    const SolverIndex N = N_;
    if (N < 1 || !(impl_->umfNumeric || impl_->numeric))
        return false;
    const std::size_t n = static_cast<std::size_t>(N);
    // The factors are those of the row-scaled matrix S A, S = diag(1 / rowScale_):
    // A^-1 b = (S A)^-1 (S b) and A^-T b = S (S A)^-T b.
    double* in = scaledRightHandSide_.data();
    if (lu_ == SparseLU::Umfpack) {
        for (std::size_t i = 0; i < n; ++i)
            in[i] = transposed ? b[i] : b[i] / rowScale_[i];
        if (umfpack_dl_wsolve(transposed ? UMFPACK_At : UMFPACK_A, columnStart_.data(),
                              rowIndex_.data(), columnValues_.data(), x, in, impl_->umfNumeric,
                              impl_->umfControl, impl_->umfInfo, solveIndexWork_.data(),
                              solveValueWork_.data())
            != UMFPACK_OK)
            return false;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            x[i] = transposed ? b[i] : b[i] / rowScale_[i];
        if (!(transposed ? klu_l_tsolve(impl_->symbolic, impl_->numeric, N, 1, x, &impl_->common)
                         : klu_l_solve(impl_->symbolic, impl_->numeric, N, 1, x, &impl_->common)))
            return false;
    }
    if (transposed)
        for (std::size_t i = 0; i < n; ++i)
            x[i] /= rowScale_[i];
    return true;
}
