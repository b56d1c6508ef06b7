#pragma once
// The stencils of a run's points and their five weight sets, as the engine keeps them: the
// construction widens and replaces stencils in place.

#include <array>
#include <cstddef>
#include <vector>

// Per point a count and six 0-based point slots, the point first; the weight sets run parallel
// to the slots. A widened or replaced stencil is appended behind the np * 6 slots and start[p]
// is then the index of point p's first slot (6 p for every other stencil).
struct RStencilArrays {
    std::vector<int>& counts;
    std::vector<std::size_t>& start;
    std::vector<int>& points;
    // dx, dy, dxx, dyy, dxy: in the order of RWeightSet (solver/stencils/RStencilCheck.h).
    std::array<std::vector<double>*, 5> weights;
};
