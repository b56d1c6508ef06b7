#include "solver/stencils/RGrowingModes.h"

#include "solver/linear/RSparseDirectSolver.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* wr, double* wi, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info);

namespace {

// A Ritz pair of the inverse has converged when its residual is this small relative to the
// largest Ritz value's magnitude (the scale of the inverse on the modes it finds first).
constexpr double kConverged = 1e-9;
// A growing mode must grow faster than this fraction of the decay rate of the smoothest mode:
// slower growth is the rounding of a real part that is 0 or negative.
constexpr double kGrowthFloor = 1e-6;

double dot(const double* a, const double* b, std::size_t n)
{
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

// Eigenvalues (wr, wi) and right vectors (column-major, LAPACK's layout for complex pairs) of
// the k x k column-major matrix h. False when LAPACK fails.
bool eigen(int k, std::vector<double> h, std::vector<double>& wr, std::vector<double>& wi,
           std::vector<double>& vr)
{
    wr.assign(static_cast<std::size_t>(k), 0.0);
    wi.assign(static_cast<std::size_t>(k), 0.0);
    vr.assign(static_cast<std::size_t>(k) * k, 0.0);
    int info = 0, lwork = -1;
    const int one = 1;
    double query = 0;
    dgeev_("N", "V", &k, h.data(), &k, wr.data(), wi.data(), nullptr, &one, vr.data(), &k, &query,
           &lwork, &info);
    if (info != 0)
        return false;
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    dgeev_("N", "V", &k, h.data(), &k, wr.data(), wi.data(), nullptr, &one, vr.data(), &k,
           work.data(), &lwork, &info);
    return info == 0;
}

} // namespace

void addIfNew(std::vector<RGrowingMode>& modes, RGrowingMode&& mode,
              const std::vector<RGrowingMode>& known)
{
    const std::vector<RGrowingMode>* lists[] = {&known, &modes};
    for (const std::vector<RGrowingMode>* list : lists)
        for (const RGrowingMode& m : *list)
            if (std::hypot(m.real - mode.real, m.imaginary - mode.imaginary)
                <= 1e-6 * std::hypot(mode.real, mode.imaginary))
                return;
    modes.push_back(std::move(mode));
}

void addIfNew(std::vector<RGrowingMode>& modes, RGrowingMode&& mode)
{
    addIfNew(modes, std::move(mode), modes);
}

RModeSearchResult RGrowingModeSearch::search(const RSparseRows& A,
                                             const std::vector<double>& emphasis,
                                             std::vector<RGrowingMode>& modes,
                                             double slowestDecay)
{
    return run(A, nullptr, emphasis, modes, slowestDecay, nullptr);
}

RModeSearchResult RGrowingModeSearch::searchPencil(const RSparseRows& A, const RSparseRows& M,
                                                   const std::vector<double>& emphasis,
                                                   std::vector<RGrowingMode>& modes,
                                                   double threshold)
{
    if (M.n != A.n)
        return RModeSearchResult::failed;
    return run(A, &M, emphasis, modes, 0, &threshold);
}

RModeSearchResult RGrowingModeSearch::run(const RSparseRows& A, const RSparseRows* M,
                                          const std::vector<double>& emphasis,
                                          std::vector<RGrowingMode>& modes, double slowestDecay,
                                          const double* threshold)
{
    modes.clear();
    solves_ = 0;
    memoryNeeded_ = 0;
    const int n = A.n;
    if (n < 1)
        return RModeSearchResult::none;
    const std::size_t un = static_cast<std::size_t>(n);

    double normA = 0;
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (std::int64_t e = A.start[i]; e < A.start[i + 1]; ++e)
            s += std::fabs(A.value[static_cast<std::size_t>(e)]);
        normA = std::max(normA, s);
    }
    if (!(normA > 0) || !std::isfinite(normA))
        return RModeSearchResult::failed;
    // The scale of a shift: the size of A against that of the mass.
    double normM = 1;
    if (M) {
        normM = 0;
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (std::int64_t e = M->start[i]; e < M->start[i + 1]; ++e)
                s += std::fabs(M->value[static_cast<std::size_t>(e)]);
            normM = std::max(normM, s);
        }
        if (!(normM > 0) || !std::isfinite(normM))
            return RModeSearchResult::failed;
    }

    // The non-zero list of A - s I, 1-based, with every diagonal position listed so that the
    // shift has its place.
    std::vector<SolverIndex> rows, columns;
    std::vector<double> values;
    std::vector<std::size_t> diagonal(un);
    // With a mass, its entry at each position of the list (0 where it has none).
    std::vector<double> massAt;
    rows.reserve(static_cast<std::size_t>(A.start[n]) + un);
    for (int i = 0; i < n && M; ++i) {
        // A's entries of the row, then M's entries where A has none, the diagonal always.
        const std::size_t first = values.size();
        for (std::int64_t e = A.start[i]; e < A.start[i + 1]; ++e) {
            rows.push_back(i + 1);
            columns.push_back(A.column[static_cast<std::size_t>(e)] + 1);
            values.push_back(A.value[static_cast<std::size_t>(e)]);
            massAt.push_back(0.0);
        }
        auto slotOf = [&](int j) {
            for (std::size_t k = first; k < values.size(); ++k)
                if (columns[k] == j + 1)
                    return k;
            rows.push_back(i + 1);
            columns.push_back(j + 1);
            values.push_back(0.0);
            massAt.push_back(0.0);
            return values.size() - 1;
        };
        for (std::int64_t e = M->start[i]; e < M->start[i + 1]; ++e)
            massAt[slotOf(M->column[static_cast<std::size_t>(e)])] +=
                M->value[static_cast<std::size_t>(e)];
        diagonal[static_cast<std::size_t>(i)] = slotOf(i);
    }
    for (int i = 0; i < n && !M; ++i) {
        bool hasDiagonal = false;
        for (std::int64_t e = A.start[i]; e < A.start[i + 1]; ++e) {
            const int j = A.column[static_cast<std::size_t>(e)];
            if (j == i) {
                hasDiagonal = true;
                diagonal[static_cast<std::size_t>(i)] = values.size();
            }
            rows.push_back(i + 1);
            columns.push_back(j + 1);
            values.push_back(A.value[static_cast<std::size_t>(e)]);
        }
        if (!hasDiagonal) {
            diagonal[static_cast<std::size_t>(i)] = values.size();
            rows.push_back(i + 1);
            columns.push_back(i + 1);
            values.push_back(0.0);
        }
    }
    const std::vector<double> unshifted = values;

    // The start vector: a little of every row, in a fixed irregular pattern so that no smooth
    // mode is left out, and the emphasised rows in full.
    std::vector<double> start(un);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < un; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double noise = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
        start[i] = 0.1 * noise + (emphasis.empty() ? 0.0 : emphasis[i]);
    }

    RSparseDirectSolver lu(SparseLU::Umfpack);
    const SolverIndex N = n, nz = static_cast<SolverIndex>(values.size());
    // The shift is 0 unless A itself is singular; a small positive one then leaves the
    // decision (a positive real part) where it was.
    double shift = M ? this->shift : 0.0;
    std::vector<double> w(un);
    for (int attempt = 0;; ++attempt) {
        if (M) {
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = unshifted[k] - shift * massAt[k];
        } else {
            for (std::size_t i = 0; i < un; ++i)
                values[diagonal[i]] = unshifted[diagonal[i]] - shift;
        }
        int status = 0;
        lu.QX_Sparse(N, nz, values.data(), rows.data(), columns.data(), start.data(), w.data(), 0,
                     0, status);
        if (status == kSparseSolved)
            break;
        if (status == kSparseNoMemory) {
            memoryNeeded_ = lu.memoryNeeded();
            return RModeSearchResult::noMemory;
        }
        if (status != kSparseSingular)
            return RModeSearchResult::failed;
        if (attempt == 1)
            return RModeSearchResult::singular;
        shift += 1e-8 * normA / normM;
    }
    // M v, the vector an Arnoldi step of the pencil solves for.
    std::vector<double> massTimes(M ? un : 0);
    auto applyMass = [&](const double* v) {
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (std::int64_t e = M->start[i]; e < M->start[i + 1]; ++e)
                s += M->value[static_cast<std::size_t>(e)] * v[M->column[static_cast<std::size_t>(e)]];
            massTimes[static_cast<std::size_t>(i)] = s;
        }
        return massTimes.data();
    };
    if (M) {
        // The start vector through the inverse once: what it held of the rows without mass
        // (the infinite eigenvalues) is gone.
        if (!lu.solveAgain(false, applyMass(start.data()), w.data()))
            return RModeSearchResult::failed;
        ++solves_;
        start = w;
    }

    const int m = std::max(1, std::min(krylovDimension, n));
    std::vector<double> V(un * static_cast<std::size_t>(m + 1));
    std::vector<double> H(static_cast<std::size_t>(m + 1) * m);
    auto h = [&](int i, int j) -> double& { return H[static_cast<std::size_t>(j) * (m + 1) + i]; };
    std::vector<double> wr, wi, vr, x(un), xi(un);

    for (int cycle = 0; cycle <= restarts; ++cycle) {
        const double startNorm = std::sqrt(dot(start.data(), start.data(), un));
        if (!(startNorm > 0))
            return RModeSearchResult::none;
        for (std::size_t i = 0; i < un; ++i)
            V[i] = start[i] / startNorm;
        std::fill(H.begin(), H.end(), 0.0);
        int k = 0;
        for (int j = 0; j < m; ++j) {
            double* v = &V[static_cast<std::size_t>(j) * un];
            if (!lu.solveAgain(false, M ? applyMass(v) : v, w.data()))
                return RModeSearchResult::failed;
            ++solves_;
            // Gram-Schmidt twice: the vectors stay orthogonal to rounding however the inverse
            // stretches them.
            for (int pass = 0; pass < 2; ++pass)
                for (int i = 0; i <= j; ++i) {
                    const double* vi = &V[static_cast<std::size_t>(i) * un];
                    const double c = dot(vi, w.data(), un);
                    h(i, j) += c;
                    for (std::size_t r = 0; r < un; ++r)
                        w[r] -= c * vi[r];
                }
            const double norm = std::sqrt(dot(w.data(), w.data(), un));
            h(j + 1, j) = norm;
            k = j + 1;
            double column = 0;
            for (int i = 0; i <= j + 1; ++i)
                column = std::max(column, std::fabs(h(i, j)));
            if (!(norm > 1e-14 * column))
                break; // the space is invariant: its Ritz pairs are exact
            double* next = &V[static_cast<std::size_t>(j + 1) * un];
            for (std::size_t r = 0; r < un; ++r)
                next[r] = w[r] / norm;
        }

        std::vector<double> hk(static_cast<std::size_t>(k) * k);
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i)
                hk[static_cast<std::size_t>(j) * k + i] = h(i, j);
        if (!eigen(k, hk, wr, wi, vr))
            return RModeSearchResult::failed;
        double largest = 0;
        for (int i = 0; i < k; ++i)
            largest = std::max(largest, std::hypot(wr[i], wi[i]));
        if (!(largest > 0))
            return RModeSearchResult::failed;
        // The smoothest mode's rate is about 1 / largest (with the shift, near enough).
        const double floor = threshold           ? *threshold
                             : slowestDecay > 0 ? -slowestDecay
                                                : std::max(kGrowthFloor / largest, 1e-13 * normA);
        const double beta = h(k, k - 1);

        std::fill(start.begin(), start.end(), 0.0);
        bool unconverged = false;
        std::vector<RGrowingMode> pending;
        for (int i = 0; i < k; ++i) {
            if (wi[i] < 0)
                continue; // the conjugate of the pair before it
            const std::complex<double> theta(wr[i], wi[i]);
            if (std::abs(theta) == 0)
                continue;
            const std::complex<double> lambda = shift + 1.0 / theta;
            if (!(lambda.real() > floor))
                continue;
            // The Ritz vector y (complex for a pair: columns i and i + 1) and its residual.
            const double* yr = &vr[static_cast<std::size_t>(i) * k];
            const double* yi = wi[i] > 0 ? &vr[static_cast<std::size_t>(i + 1) * k] : nullptr;
            double ynorm = 0;
            for (int r = 0; r < k; ++r)
                ynorm += yr[r] * yr[r] + (yi ? yi[r] * yi[r] : 0.0);
            ynorm = std::sqrt(ynorm);
            const double residual =
                std::fabs(beta) * std::hypot(yr[k - 1], yi ? yi[k - 1] : 0.0) / ynorm;
            std::fill(x.begin(), x.end(), 0.0);
            std::fill(xi.begin(), xi.end(), 0.0);
            for (int c = 0; c < k; ++c) {
                const double* vc = &V[static_cast<std::size_t>(c) * un];
                for (std::size_t r = 0; r < un; ++r) {
                    x[r] += yr[c] * vc[r];
                    if (yi)
                        xi[r] += yi[c] * vc[r];
                }
            }
            const bool converged = residual <= kConverged * largest;
            if (converged || cycle == restarts) {
                RGrowingMode mode;
                mode.real = lambda.real();
                mode.imaginary = std::fabs(lambda.imag());
                mode.amplitude.resize(un);
                double top = 0;
                for (std::size_t r = 0; r < un; ++r) {
                    mode.amplitude[r] = std::hypot(x[r], xi[r]);
                    top = std::max(top, mode.amplitude[r]);
                }
                for (double& a : mode.amplitude)
                    a /= top;
                // Collecting over cycles, a mode converged before comes again.
                if (collectAll)
                    addIfNew(converged ? modes : pending, std::move(mode), modes);
                else
                    (converged ? modes : pending).push_back(std::move(mode));
            } else {
                // Not yet converged: the next cycle starts from it.
                unconverged = true;
                for (std::size_t r = 0; r < un; ++r)
                    start[r] += (x[r] + xi[r]) / ynorm;
            }
        }
        if (!modes.empty() && !(collectAll && unconverged))
            return RModeSearchResult::found;
        if (!pending.empty()) {
            // A Ritz value kept a positive real part through every cycle without converging:
            // it is taken for the growing mode it points to.
            for (RGrowingMode& m : pending)
                modes.push_back(std::move(m));
            return RModeSearchResult::found;
        }
        if (!unconverged)
            return modes.empty() ? RModeSearchResult::none : RModeSearchResult::found;
    }
    return modes.empty() ? RModeSearchResult::none : RModeSearchResult::found;
}
