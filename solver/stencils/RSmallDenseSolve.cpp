/*
 * Solves a small dense system by Gaussian elimination with partial pivoting, then refines the
 * result once: the residual rhs - B z of the first solution is solved by the same elimination and
 * added to z. Each elimination works on a local augmented copy, so B and rhs stay unchanged.
 */
#include "solver/stencils/RSmallDenseSolve.h"

#include <cmath>
#include <utility>

namespace {

// Gaussian elimination with partial pivoting on B augmented by r, and back substitution.
bool eliminate(int k, const double* B, const double* r, double* out)
{
    double a[kSmallDenseMax][kSmallDenseMax + 1];
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j)
            a[i][j] = B[i * k + j];
        a[i][k] = r[i];
    }
    for (int c = 0; c < k; ++c) {
        int piv = c;
        for (int i = c + 1; i < k; ++i)
            if (std::fabs(a[i][c]) > std::fabs(a[piv][c]))
                piv = i;
        // The negated test also treats a NaN pivot as singular.
        if (!(std::fabs(a[piv][c]) > 0))
            return false;
        if (piv != c)
            for (int j = 0; j <= k; ++j)
                std::swap(a[c][j], a[piv][j]);
        for (int i = c + 1; i < k; ++i) {
            const double f = a[i][c] / a[c][c];
            for (int j = c; j <= k; ++j)
                a[i][j] -= f * a[c][j];
        }
    }
    for (int i = k - 1; i >= 0; --i) {
        double s = a[i][k];
        for (int j = i + 1; j < k; ++j)
            s -= a[i][j] * out[j];
        // Back substitution runs upwards, so out[j] for every j > i is already known here.
        out[i] = s / a[i][i];
    }
    return true;
}

} // namespace

bool solveSmallDense(int k, const double* B, const double* rhs, double* z)
{
    if (!eliminate(k, B, rhs, z))
        return false;
    double residual[kSmallDenseMax] = {}, correction[kSmallDenseMax] = {};
    for (int i = 0; i < k; ++i) {
        residual[i] = rhs[i];
        for (int j = 0; j < k; ++j)
            residual[i] -= B[i * k + j] * z[j];
    }
    // Pivot choices read only B, so this cannot fail once the first elimination succeeded.
    if (!eliminate(k, B, residual, correction))
        return false;
    for (int i = 0; i < k; ++i)
        z[i] += correction[i];
    return true;
}
