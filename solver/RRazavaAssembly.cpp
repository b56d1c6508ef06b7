// The assembly of a Newton iteration's residuals and Jacobian over all points: point by point,
// or in lanes of consecutive points, each in its own thread (see RAssemblyLane.h).
#include "solver/RRazava.h"

#include "document/ByteCode.h"
#include "solver/linear/RWorkerCrew.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <exception>
#include <thread>

using namespace ByteCode;

thread_local bool* RRazava::laneEvent = nullptr;

namespace {

constexpr std::size_t kMostLanes = 8;
constexpr std::size_t kLaneCopyBytes = std::size_t(32) << 20;

// A built-in function that reads only its arguments and the run state that no evaluation
// writes. The property functions share the engine's input and output vectors, and RESTART
// keeps a cache of the restart file: they stay with the serial pass.
bool readsOnly(int id)
{
    return id != FnCPROPERTY && id != FnRESTART;
}

bool isSlotKind(int kind) { return kind == KindInput || kind == KindTemporary || kind == KindLocal; }

// Whether lanes may evaluate the sections, run one after the other for each point: they store
// only into the point's own residuals and sub variables and into inputs, temporaries and locals
// that they read only after storing them in the same evaluation, on every path through the
// code (those go into `stored`); no store into values, no %GRID, no printing, nothing the
// interpreter would log as unknown.
bool lanesCanRun(const std::vector<const RDecodedSection*>& sections, bool hasSubVariables,
                 std::vector<RStoredSlot>& stored)
{
    stored.clear();
    auto slotOf = [&stored](int kind, int index) {
        for (std::size_t k = 0; k < stored.size(); ++k)
            if (stored[k].kind == kind && stored[k].index == index)
                return static_cast<int>(k);
        return -1;
    };
    for (const RDecodedSection* s : sections)
        for (const RInstruction& in : s->code) {
            switch (in.opcode) {
            case OpNop: case OpPush: case OpJump: case OpJumpRelative: case OpJumpIfFalse:
            case OpJumpRelativeIfFalse:
                break;
            case OpCall:
                if (!readsOnly(in.operand))
                    return false;
                break;
            case OpStore:
                if (isSlotKind(in.operand)) {
                    if (slotOf(in.operand, in.index) < 0)
                        stored.push_back({in.operand, in.index});
                    break;
                }
                // Without sub variables the point's sub-variable slot is one scratch for all.
                if (in.operand != KindEquation
                    && !(in.operand == KindSubVariable && hasSubVariables))
                    return false;
                break;
            default:
                if (!isOperator(in.opcode))
                    return false;
                break;
            }
        }

    // Slots stored for certain, instruction by instruction, from the first section's start on
    // (what every path into an instruction has stored); a read of a stored slot must find it
    // there.
    using State = std::vector<unsigned char>;
    const std::size_t slots = stored.size();
    State entry(slots, 0);
    auto pushKind = [](int source) {
        return source == pushInput ? KindInput
               : source == pushTemporary ? KindTemporary
               : source == pushLocal ? KindLocal
                                     : 0;
    };
    for (const RDecodedSection* s : sections) {
        // An evaluation skips a section it cannot run.
        if (s->code.empty() || s->underflow || s->maxDepth > ::operandStackSize)
            continue;
        const std::size_t count = s->code.size();
        std::vector<State> in(count + 1);
        std::vector<unsigned char> reached(count + 1, 0);
        std::vector<std::size_t> work{0};
        in[0] = entry;
        reached[0] = 1;
        auto flow = [&](std::size_t to, const State& state) {
            to = std::min(to, count);
            if (!reached[to]) {
                reached[to] = 1;
                in[to] = state;
                work.push_back(to);
                return;
            }
            bool changed = false;
            for (std::size_t k = 0; k < slots; ++k)
                if (in[to][k] && !state[k]) {
                    in[to][k] = 0;
                    changed = true;
                }
            if (changed)
                work.push_back(to);
        };
        while (!work.empty()) {
            const std::size_t i = work.back();
            work.pop_back();
            if (i >= count)
                continue;
            State state = in[i];
            const RInstruction& ins = s->code[i];
            if (ins.opcode == OpStore && isSlotKind(ins.operand))
                state[static_cast<std::size_t>(slotOf(ins.operand, ins.index))] = 1;
            const bool jump = ins.opcode == OpJump || ins.opcode == OpJumpRelative;
            const bool branch = ins.opcode == OpJumpIfFalse || ins.opcode == OpJumpRelativeIfFalse;
            if (jump || branch)
                flow(static_cast<std::size_t>(std::max(ins.target, 0)), state);
            if (!jump)
                flow(i + 1, state);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const RInstruction& ins = s->code[i];
            if (!reached[i] || ins.opcode != OpPush)
                continue;
            const int kind = pushKind(ins.operand);
            if (kind == 0)
                continue;
            const int k = slotOf(kind, ins.index);
            if (k >= 0 && !in[i][static_cast<std::size_t>(k)])
                return false;
        }
        if (!reached[count])
            return false; // no way out: nothing to be sure of
        entry = in[count];
    }
    return true;
}

std::vector<double>& slotsOf(RAssemblyLaneScratch& s, int kind)
{
    return kind == KindInput ? s.inputs : kind == KindTemporary ? s.temporaries : s.locals;
}

} // namespace

bool RRazava::lanesAllowed()
{
    const MORVGlobalData& g = *gd;
    const SSolverMatrix* M = matrix.get();
    // Only the non-zero list is written in stretches; band and iterative rows are not.
    if (!M || M->method != kMethodExternalSparse || nonZeroValues.empty())
        return false;
    // These report a point the first time it asks: serial, so that the report comes in order.
    if (!inexactRows.empty() || !secondDerivativeMissing.empty())
        return false;
    if (g.runErrorCount.load(std::memory_order_relaxed) != 0)
        return false;
    if (newtonSection < 0 || newtonSection >= static_cast<int>(decoded.size()))
        return false;
    if (laneCheckedSection != newtonSection) {
        laneCheckedSection = newtonSection;
        laneCodeAllowed = lanesCanRun({&decoded[ByteCode::SectionSubVariable],
                                       &decoded[static_cast<std::size_t>(newtonSection)]},
                                      g.subVariableCount > 0, laneStoredSlots);
        for (const RStoredSlot& slot : laneStoredSlots) {
            const std::size_t size = (slot.kind == KindInput       ? g.inputs
                                      : slot.kind == KindTemporary ? g.temporaries
                                                                   : g.locals)
                                         .size();
            if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= size)
                laneCodeAllowed = false;
        }
    }
    return laneCodeAllowed;
}

int RRazava::assemble(double dt, double tOld, bool rebuild)
{
    MORVGlobalData& g = *gd;
    const int np = g.pointCount, n = g.variableCount, m = g.subVariableCount;
    const std::size_t N = static_cast<std::size_t>(np) * n;
    int lanes = assemblyLanes;
    if (lanes <= 0) {
        // Every lane but the first works in a copy of the values, kept for the run: at most
        // kLaneCopyBytes of them, so that a grid of a million points takes a few lanes fewer
        // rather than more memory beside its factorisation.
        const std::size_t copies = kLaneCopyBytes / std::max<std::size_t>(N * sizeof(double), 1);
        lanes = static_cast<int>(std::min<std::size_t>(
            {static_cast<std::size_t>(RWorkerCrew::usableProcessors()), kMostLanes, copies + 1}));
    }
    lanes = std::min(lanes, std::max(1, np / std::max(pointsPerLane, 1)));
    // The stretches are sized by the most each point can list; they must all fit in the list
    // as the serial pass fills it, which stops short of its last entry.
    std::int64_t bound = 0;
    if (rebuild && lanes > 1 && nonZeroCount == 0 && lanesAllowed()) {
        for (int p = 0; p < np; ++p)
            bound += static_cast<std::int64_t>(stencilCounts[p]) * n * n;
        if (bound > nonZeroCapacity - 1)
            lanes = 1;
    } else {
        lanes = 1;
    }

    if (lanes > 1) {
        SSolverMatrix& M = *matrix;
        bool saved = false, made = false;
        try {
            // What the lanes write besides the list, for a serial pass after an event to start
            // from: the rows it does not reach keep what they held.
            laneSavedRightHandSide.assign(M.rightHandSide.begin(), M.rightHandSide.begin() + N);
            if (m > 0)
                laneSavedSubValues.assign(g.subValues.begin(),
                                          g.subValues.begin() + static_cast<std::size_t>(np) * m);
            saved = true;
            made = assembleInLanes(dt, tOld, lanes);
        } catch (const std::bad_alloc&) {
            // No room for lanes: the serial pass does without.
        }
        if (made) {
            ++laneAssemblies;
            return 0;
        }
        if (saved) {
            std::copy(laneSavedRightHandSide.begin(), laneSavedRightHandSide.end(),
                      M.rightHandSide.begin());
            if (m > 0)
                std::copy(laneSavedSubValues.begin(), laneSavedSubValues.end(),
                          g.subValues.begin());
        }
        nonZeroCount = 0;
    }

    for (int p = 0; p < np; ++p) {
        if (!jacobi(p, dt, tOld, rebuild))
            return 2;
        if (g.runErrorCount.load(std::memory_order_relaxed) != 0)
            return 11;
    }
    return 0;
}

bool RRazava::assembleInLanes(double dt, double tOld, int lanes)
{
    MORVGlobalData& g = *gd;
    const int np = g.pointCount, n = g.variableCount;
    const std::size_t N = static_cast<std::size_t>(np) * n;
    laneScratch.resize(static_cast<std::size_t>(lanes));
    // Consecutive ranges of about equal work (stencil entries), each with its stretch of the
    // list.
    std::int64_t total = 0;
    for (int p = 0; p < np; ++p)
        total += static_cast<std::int64_t>(stencilCounts[p]) * n * n;
    std::int64_t listed = 0;
    int p = 0;
    for (int k = 0; k < lanes; ++k) {
        RAssemblyLaneScratch& s = laneScratch[static_cast<std::size_t>(k)];
        s.firstPoint = p;
        s.listStart = listed;
        const std::int64_t share = total * (k + 1) / lanes;
        while (p < np && (k == lanes - 1 || listed < share)) {
            listed += static_cast<std::int64_t>(stencilCounts[p]) * n * n;
            ++p;
        }
        s.endPoint = p;
        s.listCount = s.listStart;
        // The first lane works in the run's values; the others read copies made before it
        // starts perturbing.
        if (k > 0)
            s.values.assign(g.newValues.begin(), g.newValues.begin() + N);
        RAssemblyLane& lane = s.lane;
        lane = RAssemblyLane();
        lane.values = k > 0 ? s.values.data() : g.newValues.data();
        lane.rowHasEntry = &s.rowHasEntry;
        lane.unchangedColumns = &s.unchangedColumns;
        lane.stack = s.stack.data();
        lane.listCount = &s.listCount;
        lane.worker = true;
    }

    auto work = [this, &g, n, dt, tOld](RAssemblyLaneScratch& s) {
        RAssemblyLane& lane = s.lane;
        laneEvent = &lane.event;
        try {
            s.term.allocate(n);
            s.perturbedTerm.allocate(n);
            s.scratchSubValues.assign(static_cast<std::size_t>(std::max(g.subVariableCount, 1)),
                                      0.0);
            // The slots the code stores into start unset (a NaN that no read meets: each is
            // read only after a store, and a stored value that is not finite is an event).
            s.inputs = g.inputs;
            s.temporaries = g.temporaries;
            s.locals = g.locals;
            for (const RStoredSlot& slot : laneStoredSlots)
                slotsOf(s, slot.kind)[static_cast<std::size_t>(slot.index)] =
                    std::numeric_limits<double>::quiet_NaN();
            lane.term = &s.term;
            lane.perturbedTerm = &s.perturbedTerm;
            lane.scratchSubValues = s.scratchSubValues.data();
            lane.inputs = s.inputs.data();
            lane.temporaries = s.temporaries.data();
            lane.locals = s.locals.data();
            for (int q = s.firstPoint; q < s.endPoint && !lane.event; ++q)
                if (!jacobi(q, dt, tOld, true, lane))
                    lane.event = true;
        } catch (...) {
            lane.event = true;
        }
        laneEvent = nullptr;
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(lanes - 1));
    bool started = true;
    try {
        for (int k = 1; k < lanes; ++k)
            threads.emplace_back(work, std::ref(laneScratch[static_cast<std::size_t>(k)]));
    } catch (...) {
        started = false; // no thread to be had: the serial pass does it
    }
    if (started)
        work(laneScratch[0]);
    for (std::thread& t : threads)
        t.join();
    if (!started)
        return false;
    for (const RAssemblyLaneScratch& s : laneScratch)
        if (s.lane.event)
            return false;
    if (g.runErrorCount.load(std::memory_order_relaxed) != 0)
        return false;

    // The stretches closed up in point order: the list as the serial pass makes it.
    std::int64_t count = 0;
    for (const RAssemblyLaneScratch& s : laneScratch) {
        const std::int64_t len = s.listCount - s.listStart;
        if (s.listStart != count && len > 0) {
            const std::size_t from = static_cast<std::size_t>(s.listStart);
            const std::size_t to = static_cast<std::size_t>(count);
            const std::size_t k = static_cast<std::size_t>(len);
            std::memmove(nonZeroValues.data() + to, nonZeroValues.data() + from, k * sizeof(double));
            std::memmove(nonZeroRows.data() + to, nonZeroRows.data() + from, k * sizeof(SolverIndex));
            std::memmove(nonZeroColumns.data() + to, nonZeroColumns.data() + from,
                         k * sizeof(SolverIndex));
        }
        count += len;
    }
    nonZeroCount = count;
    // Each stored slot as the last evaluation that stored it left it.
    for (const RAssemblyLaneScratch& s : laneScratch)
        for (const RStoredSlot& slot : laneStoredSlots) {
            const std::size_t k = static_cast<std::size_t>(slot.index);
            const double v = slotsOf(const_cast<RAssemblyLaneScratch&>(s), slot.kind)[k];
            if (!std::isnan(v))
                (slot.kind == KindInput       ? g.inputs
                 : slot.kind == KindTemporary ? g.temporaries
                                              : g.locals)[k] = v;
        }
    return true;
}
