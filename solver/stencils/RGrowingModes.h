#pragma once
// Eigenvalues with a positive real part of a sparse real matrix: the growing modes of u' = A u.
//
// The plane Laplacian on the inner points of a mesh (boundary values fixed) should have none;
// a mode that it has grows in every transient run and ends in values of 1e20 and more. The
// search is a shift-and-invert Arnoldi iteration: the matrix A - s I is factorised once by the
// sparse direct solver, and a Krylov space of its inverse is built from a start vector. The
// inverse maps the eigenvalues l of A to 1 / (l - s): with s = 0 the eigenvalues of largest
// magnitude of the inverse belong to the eigenvalues of A nearest 0, and every eigenvalue with a
// positive real part goes to the right half-plane while all the others stay in the left one.
// Those of a Laplacian lie between its smoothest mode (about 20 for a unit square) and
// -1/h^2 on a mesh of spacing h, so their images crowd the left half-plane near 0 and the
// growing modes met on meshes with widened stencils (between a tenth and a few tens of the
// smoothest mode's magnitude) stand out to the right of them, where the iteration finds them
// first.
//
// The same search serves the operator of any equations, M u' = A u with a mass M that may have
// rows of zeros (searchPencil): the step solves (A - s M) w = M v, and the rows without mass,
// whose eigenvalues are infinite, map to 0 and are never found. A shift s other than 0 finds
// first the modes near it: 1 / (alpha dt) those that a time step of dt amplifies most.
//
// A Ritz pair counts as a growing mode when its eigenvalue's real part is positive beyond the
// rounding of the matrix (or above the decay asked for) and its vector x satisfies A x = l x to
// a small residual, checked on A itself. Not thread-safe; one object per search.

#include "solver/linear/SSolverMatrix.h"

#include <cstdint>
#include <vector>

// A square sparse matrix by rows, 0-based.
struct RSparseRows {
    int n = 0;
    std::vector<std::int64_t> start{0}; // n + 1 entries; row i is [start[i], start[i + 1])
    std::vector<int> column;
    std::vector<double> value;
};

struct RGrowingMode {
    double real = 0, imaginary = 0;
    // |x_i| of the mode's vector per row, the largest 1.
    std::vector<double> amplitude;
};

// Appends the mode unless `modes` (or `known`) holds one with the same eigenvalue to a
// millionth: a search that finds a mode again, in another cycle or at another shift.
void addIfNew(std::vector<RGrowingMode>& modes, RGrowingMode&& mode,
              const std::vector<RGrowingMode>& known);
void addIfNew(std::vector<RGrowingMode>& modes, RGrowingMode&& mode);

enum class RModeSearchResult {
    none,     // no eigenvalue with a positive real part was found
    found,    // modes holds every one found
    singular, // the factorisation failed as singular even with a shift
    noMemory, // the factorisation does not fit (memoryNeeded() tells how much)
    failed,   // the factorisation or a solve failed otherwise
};

class RGrowingModeSearch {
public:
    // Most vectors of the Krylov space, and how often the iteration starts again from the
    // growing Ritz vectors that have not converged yet.
    int krylovDimension = 40;
    int restarts = 3;
    // Whether a cycle that converged to some modes while others above the threshold have not
    // converged yet goes on to them (all are reported), instead of returning the first ones.
    bool collectAll = false;
    // searchPencil factorises A - shift M: the modes nearest the shift converge first. 0 finds
    // those nearest to standing still; 1 / (alpha dt) those that a time step of dt amplifies
    // most (A - M / (alpha dt) is the step's own matrix).
    double shift = 0;

    // Searches A for eigenvalues with a positive real part, or, with slowestDecay > 0, with a
    // real part above -slowestDecay: modes that decay more slowly than any mode of the operator
    // the matrix stands for can. `emphasis` (n entries, or empty) weights the rows in the start
    // vector: rows suspected of carrying a mode get more than the others, which all get a little
    // so that no mode is missing from the start.
    RModeSearchResult search(const RSparseRows& A, const std::vector<double>& emphasis,
                             std::vector<RGrowingMode>& modes, double slowestDecay = 0);

    // The modes of M x' = A x: eigenvalues l of A x = l M x whose real part lies above
    // `threshold`. M may have rows of zeros (equations without a time derivative, such as the
    // rows that fix boundary values): their eigenvalues are infinite and never counted, and
    // the start vector is mapped once through the inverse so that it holds none of them. The
    // matrices are of the same size; M's entries may lie outside A's pattern.
    RModeSearchResult searchPencil(const RSparseRows& A, const RSparseRows& M,
                                   const std::vector<double>& emphasis,
                                   std::vector<RGrowingMode>& modes, double threshold);

    // After noMemory: what the factorisation needs at least, by its analysis.
    std::uint64_t memoryNeeded() const { return memoryNeeded_; }
    // Solves made by the last search (one per Arnoldi step).
    int solveCount() const { return solves_; }

private:
    RModeSearchResult run(const RSparseRows& A, const RSparseRows* M,
                          const std::vector<double>& emphasis, std::vector<RGrowingMode>& modes,
                          double slowestDecay, const double* threshold);

    std::uint64_t memoryNeeded_ = 0;
    int solves_ = 0;
};
