#pragma once
// The scratch that the residuals and Jacobian columns of a range of points work in.
//
// The Newton iteration assembles point by point, and a point's rows read the values of its
// stencil, perturb them one at a time and put them back. Each lane of a parallel assembly has
// a copy of the values, its own operand records, operand stack and scratch, and writes the
// listed entries of its points into its own stretch of the non-zero list; the lanes' rows come
// out bit for bit as a serial pass makes them, because a point's rows depend only on the values
// and the read-only run state. A worker lane neither logs nor counts: whatever the run would
// log or count (a math error, a column taken with a larger step, a residual that is not finite)
// marks an event, and the whole assembly is then made again in one pass, which logs it in order.
//
// Inputs, temporaries and locals that the code stores into are the lane's own: the code reads
// each of them only after storing it in the same evaluation (RRazava checks this before it
// uses lanes), so no value carries over from one point to the next; at the end the run's get
// the value of the last evaluation that stored each, as after a serial pass.

#include "solver/MORVGlobalData.h"
#include "solver/SPtTerm.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// An input, temporary or local that the code stores into.
struct RStoredSlot {
    unsigned char kind = 0;
    int index = 0;
};

struct RAssemblyLane {
    double* values = nullptr;           // the values the lane perturbs and reads, point-major
    SPtTerm* term = nullptr;            // the point's record
    SPtTerm* perturbedTerm = nullptr;   // the record of a perturbed column
    double* scratchSubValues = nullptr; // sub variables of a perturbed column
    std::vector<unsigned char>* rowHasEntry = nullptr;
    std::vector<std::size_t>* unchangedColumns = nullptr;
    double* stack = nullptr;            // operand stack; null for the run's own
    double* inputs = nullptr;           // null for the run's own
    double* temporaries = nullptr;
    double* locals = nullptr;
    std::int64_t* listCount = nullptr;  // next free entry of the non-zero list
    bool worker = false;                // events end the lane's work instead of being logged
    bool event = false;
};

// What a lane owns. Lanes write their scratch all the time: a cache line of their own for each
// (the small vectors are allocated by the lane's own thread, away from the others' too).
struct alignas(64) RAssemblyLaneScratch {
    std::vector<double> values;
    SPtTerm term, perturbedTerm;
    std::vector<double> scratchSubValues;
    std::vector<unsigned char> rowHasEntry;
    std::vector<std::size_t> unchangedColumns;
    std::array<double, operandStackSize> stack{};
    std::vector<double> inputs, temporaries, locals;
    std::int64_t listStart = 0, listCount = 0; // its stretch of the non-zero list
    int firstPoint = 0, endPoint = 0;
    RAssemblyLane lane;
};
