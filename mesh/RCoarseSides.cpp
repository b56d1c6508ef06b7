#include "mesh/RCoarseSides.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <map>

namespace {

// The spacing beside a piece: the median length of the mesh edges at its this many nearest
// inner nodes; beside a side, at the side's this many nearest.
constexpr int kSpacingNeighbours = 8;
constexpr int kSideSpacingNeighbours = 12;
// Two pieces on one straight line whose lengths differ by no more than this factor belong to
// one side (a graded side's pieces change by a few per cent from one to the next).
constexpr double kGradedPieces = 1.5;
// Most pieces a side can be divided into.
constexpr int kMostPieces = 100000;

// The distance of (px, py) from the segment from (ax, ay) to (bx, by).
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Inner nodes sorted into square cells, for the nearest ones to a segment or a node.
class InnerGrid {
public:
    InnerGrid(int np, const double* x, const double* y, const unsigned char* inner)
        : x_(x), y_(y)
    {
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        for (int p = 0; p < np; ++p)
            if (inner[p] && std::isfinite(x[p]) && std::isfinite(y[p])) {
                nodes_.push_back(p);
                x0 = std::min(x0, x[p]);
                x1 = std::max(x1, x[p]);
                y0 = std::min(y0, y[p]);
                y1 = std::max(y1, y[p]);
            }
        if (nodes_.empty())
            return;
        const double w = x1 - x0, h = y1 - y0;
        // About two nodes a cell; one cell where the nodes span no area (a line, or one node).
        double cell = std::sqrt(w * h / (0.5 * double(nodes_.size())));
        if (!(cell > 1e-9 * std::max(w, h)))
            cell = std::max(w, h) / std::sqrt(double(nodes_.size()));
        if (!(cell > 0) || !std::isfinite(cell))
            cell = 1.0;
        ox_ = x0;
        oy_ = y0;
        nx_ = static_cast<int>(std::clamp(w / cell + 1, 1.0, 4096.0));
        ny_ = static_cast<int>(std::clamp(h / cell + 1, 1.0, 4096.0));
        cell_ = std::max({w / nx_, h / ny_, cell}) * (1 + 1e-12);
        first_.assign(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
        for (int p : nodes_)
            ++first_[index(cellX(x[p]), cellY(y[p])) + 1];
        for (std::size_t c = 1; c < first_.size(); ++c)
            first_[c] += first_[c - 1];
        sorted_.resize(nodes_.size());
        std::vector<int> fill(first_.begin(), first_.end() - 1);
        for (int p : nodes_)
            sorted_[static_cast<std::size_t>(fill[index(cellX(x[p]), cellY(y[p]))]++)] = p;
    }

    bool empty() const { return nodes_.empty(); }

    // The k inner nodes nearest to the segment from (ax, ay) to (bx, by), nearest first (ties by
    // number); fewer where there are fewer.
    void nearestToSegment(double ax, double ay, double bx, double by, int k,
                          std::vector<int>& out) const
    {
        out.clear();
        if (nodes_.empty())
            return;
        std::vector<std::pair<double, int>> found;
        const std::size_t want = std::min(static_cast<std::size_t>(k), nodes_.size());
        auto take = [&] {
            std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(want),
                              found.end());
            for (std::size_t i = 0; i < want; ++i)
                out.push_back(found[i].second);
        };
        // Growing reaches around the segment, until the nearest found lie within the reach (no
        // node outside could be nearer), or the reach has met every cell.
        const double whole = 4 * cell_ * (nx_ + ny_);
        for (double reach = cell_; reach <= whole && std::isfinite(reach); reach *= 2) {
            found.clear();
            visit(std::min(ax, bx) - reach, std::min(ay, by) - reach, std::max(ax, bx) + reach,
                  std::max(ay, by) + reach, [&](int p) {
                      found.emplace_back(segmentDistance(x_[p], y_[p], ax, ay, bx, by), p);
                  });
            if (found.size() >= want && want > 0) {
                std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(want - 1),
                                 found.end());
                if (found[want - 1].first <= reach || found.size() == nodes_.size())
                    return take();
            }
        }
        found.clear();
        for (int p : nodes_)
            found.emplace_back(segmentDistance(x_[p], y_[p], ax, ay, bx, by), p);
        take();
    }

    double distanceToSegment(int p, int a, int b) const
    {
        return segmentDistance(x_[p], y_[p], x_[a], y_[a], x_[b], y_[b]);
    }

private:
    // The cell of a coordinate, clamped to the grid before it is made a whole number: a search
    // reach can lie far outside the figure.
    static int cell(double v, double origin, double size, int count)
    {
        const double c = (v - origin) / size;
        if (!(c > 0))
            return 0;
        return c >= count - 1 ? count - 1 : static_cast<int>(c);
    }
    int cellX(double v) const { return cell(v, ox_, cell_, nx_); }
    int cellY(double v) const { return cell(v, oy_, cell_, ny_); }
    std::size_t index(int cx, int cy) const
    {
        return static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_) + cx;
    }

    template <class Visit>
    void visit(double x0, double y0, double x1, double y1, Visit&& f) const
    {
        const int cx0 = cellX(x0), cx1 = cellX(x1), cy0 = cellY(y0), cy1 = cellY(y1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                const std::size_t c = index(cx, cy);
                for (int i = first_[c]; i < first_[c + 1]; ++i)
                    f(sorted_[static_cast<std::size_t>(i)]);
            }
    }

    const double* x_;
    const double* y_;
    std::vector<int> nodes_, sorted_, first_;
    double cell_ = 1, ox_ = 0, oy_ = 0;
    int nx_ = 1, ny_ = 1;
};

// How far a node's coordinates may lie from where the mesh put it: the solver data file and
// the document keep fifteen significant digits, half a unit of the last of them and a rounding.
double digitsOff(std::initializer_list<int> nodes, const double* x, const double* y)
{
    double magnitude = 0;
    for (int p : nodes)
        magnitude = std::max({magnitude, std::fabs(x[p]), std::fabs(y[p])});
    return 5.2e-15 * magnitude;
}

// The pieces of one boundary walk (nodes walk[0], walk[1], ...; piece j from walk[j] to
// walk[j + 1]; for a closed loop the last node is not repeated and piece m - 1 closes it) as an
// arc's division shows them: consecutive pieces that are sides of their own (their ends turn),
// of one length, turning alike by at most a sixth of a circle each, through at most a half
// circle together. Equal chords that turn alike lie on one circle.
class ArcWalk {
public:
    template <class Continues>
    ArcWalk(const std::vector<int>& walk, bool closed, const double* x, const double* y,
            const Continues& continues)
        : walk_(walk), closed_(closed), x_(x), y_(y)
    {
        const std::size_t m = walk.size();
        pieces_ = closed ? m : m - 1;
        corner_.assign(m, 1);
        turn_.assign(m, 0.0);
        for (std::size_t k = 0; k < m; ++k) {
            if (!closed && (k == 0 || k + 1 == m))
                continue;
            const int a = walk[(k + m - 1) % m], b = walk[k], c = walk[(k + 1) % m];
            corner_[k] = !continues(a, b, c);
            const double ux = x[b] - x[a], uy = y[b] - y[a], vx = x[c] - x[b], vy = y[c] - y[b];
            turn_[k] = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        }
    }

    double chord(std::size_t j) const
    {
        const int a = node(j), b = node(j + 1);
        return std::hypot(x_[b] - x_[a], y_[b] - y_[a]);
    }

    // Whether node k lies between two pieces of an arc of kArcPiecesSeen pieces or more: the
    // three pieces around k and a node beside it are alike.
    bool insideArc(std::size_t k) const
    {
        const std::size_t m = walk_.size();
        return arcStep((k + m - 1) % m) || arcStep(k);
    }

    // How many pieces from piece i on make one arc (1 when piece i starts none).
    std::size_t arcFrom(std::size_t i) const
    {
        if (!single(i))
            return 1;
        std::size_t count = 1;
        double total = 0;
        while (i + count < pieces_ && single(i + count) && sameChord(i, i + count)) {
            const std::size_t k = i + count; // the node between pieces k - 1 and k
            if (!withinArc(k) || (count > 1 && !sameTurn(i + 1, k, chord(i))))
                break;
            total += std::fabs(turn_[k % walk_.size()]);
            // count + 1 pieces turn count times inside and span about (count + 1) turns.
            if (total * double(count + 1) / double(count) > kHalfCircle)
                break;
            ++count;
        }
        return count;
    }

    // The mean turn at the inner nodes of the arc of `count` pieces from piece i.
    double meanTurn(std::size_t i, std::size_t count) const
    {
        double sum = 0;
        for (std::size_t k = i + 1; k < i + count; ++k)
            sum += std::fabs(turn_[k % walk_.size()]);
        return sum / double(count - 1);
    }

private:
    static constexpr double kHalfCircle = 3.14159265358979 * (1 + 1e-6);

    int node(std::size_t k) const { return walk_[k % walk_.size()]; }
    // Piece j is a side of its own: the boundary turns at both its ends.
    bool single(std::size_t j) const
    {
        return corner_[j % walk_.size()] && corner_[(j + 1) % walk_.size()];
    }
    double off(std::size_t j) const
    {
        const int a = node(j), b = node(j + 1);
        return digitsOff({a, b}, x_, y_);
    }
    bool sameChord(std::size_t i, std::size_t j) const
    {
        const double a = chord(i), b = chord(j);
        return std::fabs(a - b) <= 1e-6 * std::max(a, b) + 4 * (off(i) + off(j));
    }
    // Node k turns the boundary as an arc's inner node can: by a sixth of a circle at most.
    bool withinArc(std::size_t k) const
    {
        return corner_[k % walk_.size()] && std::fabs(turn_[k % walk_.size()]) <= kHalfCircle / 3;
    }
    // Nodes k and l turn alike, for pieces of length c.
    bool sameTurn(std::size_t k, std::size_t l, double c) const
    {
        const double a = turn_[k % walk_.size()], b = turn_[l % walk_.size()];
        return std::fabs(a - b) <= 1e-6 + 8 * (off(k) + off(l)) / c;
    }
    // Nodes k and k + 1 of a closed walk lie inside one arc: pieces k - 1, k and k + 1 are
    // sides of their own of one length, and the two nodes turn alike.
    bool arcStep(std::size_t k) const
    {
        const std::size_t m = walk_.size();
        if (!closed_ || m < 4)
            return false;
        const std::size_t before = (k + m - 1) % m, after = (k + 1) % m;
        return single(before) && single(k) && single(after) && sameChord(before, k)
               && sameChord(k, after) && withinArc(k) && withinArc(after)
               && sameTurn(k, after, chord(k));
    }

    const std::vector<int>& walk_;
    bool closed_;
    const double* x_;
    const double* y_;
    std::size_t pieces_ = 0;
    std::vector<unsigned char> corner_;
    std::vector<double> turn_;
};

std::string number(double v, int digits)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, v == 0 ? 0.0 : v);
    return text;
}

std::string sideName(const RCoarseSide& s)
{
    return "the side from (" + number(s.x0, 10) + ", " + number(s.y0, 10) + ") to ("
           + number(s.x1, 10) + ", " + number(s.y1, 10) + ")";
}

} // namespace

void orderCoarseSideEnds(RCoarseSide& s)
{
    const double scale =
        std::max({std::fabs(s.x0), std::fabs(s.x1), std::fabs(s.y0), std::fabs(s.y1), 1e-300});
    const bool sameX = std::fabs(s.x1 - s.x0) <= 1e-9 * scale;
    if ((sameX && s.y1 < s.y0) || (!sameX && s.x1 < s.x0)) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
}

std::vector<RCoarseSide> findCoarseSides(int np, const double* x, const double* y,
                                         const unsigned char* inner, const int* ringCounts,
                                         const int* ringOffsets, const int* rings,
                                         const std::vector<RBoundaryPiece>& pieces)
{
    std::vector<RCoarseSide> found;
    if (np < 1 || pieces.empty())
        return found;
    const InnerGrid grid(np, x, y, inner);

    // The median length of the mesh edges at the given nodes.
    std::vector<double> lengths;
    auto spacingAt = [&](const std::vector<int>& nodes) {
        lengths.clear();
        for (int p : nodes)
            for (int e = 1; e < ringCounts[p]; ++e) {
                const int q = rings[ringOffsets[p] + e] - 1;
                if (q >= 0 && q < np && q != p) {
                    const double l = std::hypot(x[q] - x[p], y[q] - y[p]);
                    if (std::isfinite(l))
                        lengths.push_back(l);
                }
            }
        if (lengths.empty())
            return 0.0;
        const std::size_t mid = lengths.size() / 2;
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(mid),
                         lengths.end());
        return lengths[mid];
    };

    // The pieces at each node, for the pieces a piece meets.
    std::vector<double> length(pieces.size(), 0.0);
    std::multimap<int, std::size_t> at;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const RBoundaryPiece& piece = pieces[i];
        if (piece.a < 0 || piece.b < 0 || piece.a >= np || piece.b >= np)
            continue;
        length[i] = std::hypot(x[piece.b] - x[piece.a], y[piece.b] - y[piece.a]);
        if (!std::isfinite(length[i]))
            length[i] = 0;
        at.emplace(piece.a, i);
        at.emplace(piece.b, i);
    }

    struct Side {
        std::vector<std::size_t> pieces;
        double length = 0, longest = 0;
        double againstSpacing = 0;   // the largest piece length over the spacing beside it
        double againstNeighbours = 0; // the largest over the shortest piece it meets
        double adjoining = std::numeric_limits<double>::infinity(); // shortest piece of another side at its ends
    };
    std::map<int, Side> sides;
    std::vector<int> order;
    std::vector<int> nearNodes;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const RBoundaryPiece& piece = pieces[i];
        const double L = length[i];
        if (!(L > 0))
            continue;
        auto [it, isNew] = sides.try_emplace(piece.side);
        if (isNew)
            order.push_back(piece.side);
        Side& side = it->second;
        side.pieces.push_back(i);
        side.length += piece.along > 0 ? piece.along : L;
        side.longest = std::max(side.longest, L);
        if (!grid.empty()) {
            grid.nearestToSegment(x[piece.a], y[piece.a], x[piece.b], y[piece.b],
                                  kSpacingNeighbours, nearNodes);
            const double spacing = spacingAt(nearNodes);
            if (spacing > 0)
                side.againstSpacing = std::max(side.againstSpacing, L / spacing);
        }
        for (int end : {piece.a, piece.b}) {
            const auto [first, last] = at.equal_range(end);
            for (auto e = first; e != last; ++e) {
                const std::size_t j = e->second;
                if (j == i || !(length[j] > 0))
                    continue;
                side.againstNeighbours = std::max(side.againstNeighbours, L / length[j]);
                if (pieces[j].side != piece.side)
                    side.adjoining = std::min(side.adjoining, length[j]);
            }
        }
    }

    for (int number : order) {
        const Side& side = sides[number];
        if (!(side.againstSpacing > kCoarseAgainstSpacing
              || side.againstNeighbours > kCoarseAgainstNeighbours))
            continue;
        RCoarseSide coarse;
        coarse.side = number;
        coarse.pieces = static_cast<int>(side.pieces.size());
        coarse.pieceLength = side.longest;
        coarse.againstSpacing = side.againstSpacing;
        coarse.againstNeighbours = side.againstNeighbours;
        // The side's ends: the nodes that only one of its pieces reaches.
        std::map<int, int> seen;
        for (std::size_t i : side.pieces) {
            ++seen[pieces[i].a];
            ++seen[pieces[i].b];
        }
        int ends[2] = {pieces[side.pieces.front()].a, pieces[side.pieces.back()].b};
        int e = 0;
        for (std::size_t i : side.pieces)
            for (int v : {pieces[i].a, pieces[i].b})
                if (seen[v] == 1 && e < 2 && (e == 0 || ends[0] != v))
                    ends[e++] = v;
        coarse.x0 = x[ends[0]];
        coarse.y0 = y[ends[0]];
        coarse.x1 = x[ends[1]];
        coarse.y1 = y[ends[1]];
        orderCoarseSideEnds(coarse);
        // The spacing beside the side as a whole, at the inner nodes nearest to any piece of it.
        std::vector<std::pair<double, int>> near;
        for (std::size_t i : side.pieces) {
            grid.nearestToSegment(x[pieces[i].a], y[pieces[i].a], x[pieces[i].b], y[pieces[i].b],
                                  kSideSpacingNeighbours, nearNodes);
            for (int q : nearNodes)
                near.emplace_back(grid.distanceToSegment(q, pieces[i].a, pieces[i].b), q);
        }
        std::sort(near.begin(), near.end());
        nearNodes.clear();
        for (const auto& [d, q] : near)
            if (static_cast<int>(nearNodes.size()) < kSideSpacingNeighbours
                && std::find(nearNodes.begin(), nearNodes.end(), q) == nearNodes.end())
                nearNodes.push_back(q);
        coarse.spacing = spacingAt(nearNodes);
        coarse.adjoiningPiece = std::isfinite(side.adjoining) ? side.adjoining : 0.0;
        // A mesh of boundary nodes alone has no spacing beside a side but that of its ends.
        if (!(coarse.spacing > 0))
            coarse.spacing = coarse.adjoiningPiece;
        coarse.length = side.length;
        setPiecesNeeded(coarse);
        found.push_back(coarse);
    }
    // A side whose pieces are already as short as those of the sides it meets is crowded from
    // elsewhere (a coarse side beside it, a finer hole): more pieces would not make it fit, and it
    // is left out.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const RCoarseSide& s) { return s.piecesWanted <= s.pieces; }),
                found.end());
    return found;
}

std::vector<RBoundaryPiece> boundaryPiecesFromRings(int np, const double* x, const double* y,
                                                    const unsigned char* inner,
                                                    const int* ringCounts,
                                                    const int* ringOffsets, const int* rings)
{
    // A boundary node's ring runs from one boundary neighbour to the other: its first and last
    // neighbours are the nodes the boundary goes on to on either side.
    std::vector<std::array<int, 2>> along(static_cast<std::size_t>(np), {-1, -1});
    for (int p = 0; p < np; ++p) {
        if (inner[p] || ringCounts[p] < 3)
            continue;
        const int ends[2] = {rings[ringOffsets[p] + 1] - 1,
                             rings[ringOffsets[p] + ringCounts[p] - 1] - 1};
        for (int e = 0; e < 2; ++e)
            if (ends[e] >= 0 && ends[e] < np && ends[e] != p && !inner[ends[e]])
                along[static_cast<std::size_t>(p)][static_cast<std::size_t>(e)] = ends[e];
    }
    auto linked = [&](int p, int q) {
        const auto& a = along[static_cast<std::size_t>(p)];
        const auto& b = along[static_cast<std::size_t>(q)];
        return (a[0] == q || a[1] == q) && (b[0] == p || b[1] == p);
    };
    // Pieces i - 1 and i of a walk continue one another: on one straight line, their lengths
    // equal or graded (no more than kGradedPieces apart). Far from the origin the nodes' last
    // digits (the solver data file keeps fifteen) bend the line more than 1e-6 of a short piece.
    auto continues = [&](int a, int b, int c) {
        const double ux = x[b] - x[a], uy = y[b] - y[a], vx = x[c] - x[b], vy = y[c] - y[b];
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        if (!(lu > 0 && lv > 0))
            return false;
        const double cross = std::fabs(ux * vy - uy * vx) / (lu * lv);
        const double dot = (ux * vx + uy * vy) / (lu * lv);
        const double bend = 1e-6 + 8 * digitsOff({a, b, c}, x, y) / std::min(lu, lv);
        return dot > 0 && cross < bend && std::max(lu, lv) <= kGradedPieces * std::min(lu, lv);
    };

    std::vector<RBoundaryPiece> pieces;
    std::vector<unsigned char> walked(static_cast<std::size_t>(np), 0);
    int side = 0;
    for (int start = 0; start < np; ++start) {
        if (walked[static_cast<std::size_t>(start)])
            continue;
        // The nodes of one boundary loop (or open chain) in order.
        std::vector<int> walk{start};
        walked[static_cast<std::size_t>(start)] = 1;
        for (int prev = -1, p = start;;) {
            int q = -1;
            for (int c : along[static_cast<std::size_t>(p)])
                if (c >= 0 && c != prev && linked(p, c)) {
                    q = c;
                    break;
                }
            if (q < 0 || walked[static_cast<std::size_t>(q)]) {
                if (q == start && walk.size() > 2)
                    walk.push_back(start); // closed
                break;
            }
            walked[static_cast<std::size_t>(q)] = 1;
            walk.push_back(q);
            prev = p;
            p = q;
        }
        if (walk.size() < 2)
            continue;
        const bool closed = walk.size() > 3 && walk.front() == walk.back();
        if (closed) {
            // Start the loop at a corner where it has one, so that no side is cut in two: a
            // node where the boundary turns, and not between two pieces of an arc.
            walk.pop_back();
            const ArcWalk cyclic(walk, true, x, y, continues);
            const std::size_t m = walk.size();
            std::size_t corner = 0;
            for (std::size_t i = 0; i < m; ++i)
                if (!continues(walk[(i + m - 1) % m], walk[i], walk[(i + 1) % m])) {
                    corner = i;
                    break;
                }
            for (std::size_t i = 0; i < m; ++i)
                if (!continues(walk[(i + m - 1) % m], walk[i], walk[(i + 1) % m])
                    && !cyclic.insideArc(i)) {
                    corner = i;
                    break;
                }
            std::rotate(walk.begin(), walk.begin() + static_cast<std::ptrdiff_t>(corner), walk.end());
            walk.push_back(walk.front());
        }
        const std::size_t first = pieces.size();
        ++side;
        for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
            if (i > 0 && !continues(walk[i - 1], walk[i], walk[i + 1]))
                ++side;
            pieces.push_back({walk[i], walk[i + 1], side});
        }
        // Arcs: runs of single-piece sides that an arc's division makes one side.
        const ArcWalk open(walk, false, x, y, continues);
        const std::size_t n = walk.size() - 1;
        for (std::size_t i = 0; i < n;) {
            const std::size_t count = open.arcFrom(i);
            if (count < static_cast<std::size_t>(kArcPiecesSeen)) {
                ++i;
                continue;
            }
            const double turn = open.meanTurn(i, count);
            for (std::size_t j = i; j < i + count; ++j) {
                RBoundaryPiece& piece = pieces[first + j];
                piece.side = pieces[first + i].side;
                // A chord c of a circle turning by `turn` a piece spans the arc
                // c * turn / (2 sin(turn / 2)).
                piece.along = open.chord(j) * turn / (2 * std::sin(turn / 2));
            }
            i += count;
        }
    }
    return pieces;
}

void setPiecesNeeded(RCoarseSide& s)
{
    // Pieces as short as those of the sides it meets fit the mesh there; where it meets no other
    // side, pieces of the spacing beside it.
    const double piece = s.adjoiningPiece > 0 ? s.adjoiningPiece : s.spacing;
    // A side as long as a whole number of the pieces it meets wants that many. The slack is the
    // rounding of the quotient, and far from the origin what the nodes' fifteen digits leave of
    // the side's pieces and the piece it meets (each end off by up to digitsOff).
    const double ratio = piece > 0 ? s.length / piece : 0.0;
    const double off =
        5.2e-15 * std::max({std::fabs(s.x0), std::fabs(s.y0), std::fabs(s.x1), std::fabs(s.y1)});
    const double slack =
        s.length > 0 && piece > 0
            ? std::max(1e-9, ratio * 6 * off * (std::max(s.pieces, 1) / s.length + 1 / piece))
            : 1e-9;
    s.piecesWanted = piece > 0 ? static_cast<int>(std::clamp(std::ceil(ratio - slack), 0.0,
                                                             double(kMostPieces)))
                               : 0;
    s.piecesNeeded = std::clamp(s.piecesWanted, s.pieces + 1, kMostPieces);
}

std::string coarseSideText(const RCoarseSide& s)
{
    return sideName(s) + ", " + std::to_string(s.pieces) + (s.pieces == 1 ? " piece" : " pieces")
           + " of " + number(s.pieceLength, 3) + " beside a mesh spacing of "
           + number(s.spacing, 3)
           + (s.adjoiningPiece > 0 ? " and pieces of " + number(s.adjoiningPiece, 3) + " at its ends"
                                   : std::string())
           + ": divide it into at least " + std::to_string(s.piecesNeeded) + " pieces";
}

std::string coarseSideAdvice(const RCoarseSide& s)
{
    return "divide " + sideName(s) + " into at least " + std::to_string(s.piecesNeeded)
           + " pieces";
}

std::string coarseSidesMessage(const std::vector<RCoarseSide>& sides)
{
    std::string text = sides.size() == 1
                           ? "A side of the figure is divided too coarsely for the mesh beside it:"
                           : "Sides of the figure are divided too coarsely for the mesh beside them:";
    for (const RCoarseSide& side : sides)
        text += "\n- " + coarseSideText(side);
    text += "\nA run on this mesh can be far off beside "
            + std::string(sides.size() == 1 ? "it" : "them")
            + " although it is exact for quadratic answers (manual, section 2.3).";
    return text;
}

int nearestCoarseSide(const std::vector<RCoarseSide>& sides, double x, double y)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const RCoarseSide& s = sides[i];
        const double d = segmentDistance(x, y, s.x0, s.y0, s.x1, s.y1);
        if (d <= std::hypot(s.x1 - s.x0, s.y1 - s.y0) && d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}
