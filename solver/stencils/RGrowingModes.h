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

    // Searches A for eigenvalues with a positive real part, or, with slowestDecay > 0, with a
    // real part above -slowestDecay: modes that decay more slowly than any mode of the operator
    // the matrix stands for can. `emphasis` (n entries, or empty) weights the rows in the start
    // vector: rows suspected of carrying a mode get more than the others, which all get a little
    // so that no mode is missing from the start.
    RModeSearchResult search(const RSparseRows& A, const std::vector<double>& emphasis,
                             std::vector<RGrowingMode>& modes, double slowestDecay = 0);

    // After noMemory: what the factorisation needs at least, by its analysis.
    std::uint64_t memoryNeeded() const { return memoryNeeded_; }
    // Solves made by the last search (one per Arnoldi step).
    int solveCount() const { return solves_; }

private:
    std::uint64_t memoryNeeded_ = 0;
    int solves_ = 0;
};
