#include "mesh/RCoarseSides.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace {

// A piece fits the mesh beside it when it is no longer than this many times the spacing there
// (an evenly divided mesh has pieces of about the spacing).
constexpr double kFitFactor = 1.0;
// The spacing beside a side: the median distance from the inner node nearest to it to this
// many of that node's nearest inner nodes.
constexpr int kSpacingNeighbours = 6;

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
        // About two nodes a cell; a cell at least as wide as the figure's rounding.
        double cell = std::sqrt(std::max(w * h, 0.0) / (0.5 * double(nodes_.size())));
        cell = std::max({cell, 1e-9 * std::max(w, h), std::numeric_limits<double>::min()});
        if (!std::isfinite(cell) || cell <= 0)
            cell = std::max({w, h, 1.0});
        cell_ = cell;
        ox_ = x0;
        oy_ = y0;
        nx_ = std::max(1, std::min(4096, static_cast<int>(w / cell) + 1));
        ny_ = std::max(1, std::min(4096, static_cast<int>(h / cell) + 1));
        cell_ = std::max(w / nx_, h / ny_) * (1 + 1e-12);
        if (!(cell_ > 0))
            cell_ = cell;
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

    // The inner node nearest to the segment from (ax, ay) to (bx, by) and its distance; -1 when
    // there is none.
    int nearestToSegment(double ax, double ay, double bx, double by, double& distance) const
    {
        return nearest(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by),
                       -1, [&](int p) { return segmentDistance(x_[p], y_[p], ax, ay, bx, by); },
                       distance);
    }

    // The distances from node q to its k nearest other inner nodes, nearest first.
    std::vector<double> nearestTo(int q, int k) const
    {
        std::vector<double> found;
        for (double reach = cell_;; reach *= 2) {
            found.clear();
            visit(x_[q] - reach, y_[q] - reach, x_[q] + reach, y_[q] + reach, [&](int p) {
                if (p != q)
                    found.push_back(std::hypot(x_[p] - x_[q], y_[p] - y_[q]));
            });
            std::sort(found.begin(), found.end());
            // Every node within `reach` has been seen: the first k found are the nearest.
            if ((static_cast<int>(found.size()) >= k && found[static_cast<std::size_t>(k - 1)] <= reach)
                || static_cast<std::size_t>(found.size()) + 1 >= nodes_.size()
                || reach > 4 * cell_ * (nx_ + ny_)) {
                if (static_cast<int>(found.size()) > k)
                    found.resize(static_cast<std::size_t>(k));
                return found;
            }
        }
    }

private:
    static double segmentDistance(double px, double py, double ax, double ay, double bx,
                                  double by)
    {
        const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(px - ax - t * dx, py - ay - t * dy);
    }

    int cellX(double v) const { return std::clamp(static_cast<int>((v - ox_) / cell_), 0, nx_ - 1); }
    int cellY(double v) const { return std::clamp(static_cast<int>((v - oy_) / cell_), 0, ny_ - 1); }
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

    // The node nearest by `distanceOf` within growing reaches around the box; the search ends
    // when the nearest found lies within the reach, so that no node outside could be nearer.
    template <class Distance>
    int nearest(double x0, double y0, double x1, double y1, int skip, Distance&& distanceOf,
                double& distance) const
    {
        int best = -1;
        distance = std::numeric_limits<double>::infinity();
        for (double reach = cell_;; reach *= 2) {
            visit(x0 - reach, y0 - reach, x1 + reach, y1 + reach, [&](int p) {
                if (p == skip)
                    return;
                const double d = distanceOf(p);
                if (d < distance || (d == distance && p < best)) {
                    distance = d;
                    best = p;
                }
            });
            if (distance <= reach || reach > 4 * cell_ * (nx_ + ny_))
                return best;
        }
    }

    const double* x_;
    const double* y_;
    std::vector<int> nodes_, sorted_, first_;
    double cell_ = 1, ox_ = 0, oy_ = 0;
    int nx_ = 1, ny_ = 1;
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

double segmentDistance(double px, double py, const RCoarseSide& s)
{
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - s.x0 - t * dx, py - s.y0 - t * dy);
}

} // namespace

std::vector<RCoarseSide> findCoarseSides(int np, const double* x, const double* y,
                                         const unsigned char* inner,
                                         const std::vector<RBoundaryPiece>& pieces)
{
    std::vector<RCoarseSide> found;
    if (np < 1 || pieces.empty())
        return found;
    const InnerGrid grid(np, x, y, inner);
    if (grid.empty())
        return found;

    // Per side: its pieces in order of appearance, its length and its worst piece.
    struct Side {
        std::vector<const RBoundaryPiece*> pieces;
        double length = 0, longest = 0, worst = std::numeric_limits<double>::infinity();
        int nearest = -1;
        double nearestDistance = 0;
    };
    std::map<int, Side> sides;
    std::vector<int> order;
    for (const RBoundaryPiece& piece : pieces) {
        if (piece.a < 0 || piece.b < 0 || piece.a >= np || piece.b >= np)
            continue;
        const double ax = x[piece.a], ay = y[piece.a], bx = x[piece.b], by = y[piece.b];
        const double length = std::hypot(bx - ax, by - ay);
        if (!std::isfinite(length) || !(length > 0))
            continue;
        auto [it, isNew] = sides.try_emplace(piece.side);
        if (isNew)
            order.push_back(piece.side);
        Side& side = it->second;
        side.pieces.push_back(&piece);
        side.length += length;
        side.longest = std::max(side.longest, length);
        double distance = 0;
        const int q = grid.nearestToSegment(ax, ay, bx, by, distance);
        if (q >= 0 && distance / length < side.worst) {
            side.worst = distance / length;
            side.nearest = q;
            side.nearestDistance = distance;
        }
    }

    for (int number : order) {
        const Side& side = sides[number];
        if (!(side.worst < kCoarsePieceCrowding) || side.nearest < 0)
            continue;
        RCoarseSide coarse;
        coarse.side = number;
        coarse.pieces = static_cast<int>(side.pieces.size());
        coarse.pieceLength = side.longest;
        coarse.crowding = side.worst;
        // The side's ends: the nodes that only one of its pieces reaches.
        std::map<int, int> seen;
        for (const RBoundaryPiece* p : side.pieces) {
            ++seen[p->a];
            ++seen[p->b];
        }
        int ends[2] = {side.pieces.front()->a, side.pieces.back()->b};
        int e = 0;
        for (const RBoundaryPiece* p : side.pieces)
            for (int v : {p->a, p->b})
                if (seen[v] == 1 && e < 2 && (e == 0 || ends[0] != v))
                    ends[e++] = v;
        coarse.x0 = x[ends[0]];
        coarse.y0 = y[ends[0]];
        coarse.x1 = x[ends[1]];
        coarse.y1 = y[ends[1]];
        const std::vector<double> near = grid.nearestTo(side.nearest, kSpacingNeighbours);
        coarse.spacing = near.empty() ? side.nearestDistance : near[near.size() / 2];
        if (!(coarse.spacing > 0))
            coarse.spacing = side.nearestDistance;
        const double wanted = coarse.spacing > 0 ? std::ceil(side.length / (kFitFactor * coarse.spacing))
                                                 : 0.0;
        coarse.piecesNeeded = static_cast<int>(
            std::clamp(wanted, double(coarse.pieces + 1), 100000.0));
        found.push_back(coarse);
    }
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
    // Pieces i - 1 and i of a walk continue one another: on one straight line, of one length.
    auto continues = [&](int a, int b, int c) {
        const double ux = x[b] - x[a], uy = y[b] - y[a], vx = x[c] - x[b], vy = y[c] - y[b];
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        if (!(lu > 0 && lv > 0))
            return false;
        const double cross = std::fabs(ux * vy - uy * vx) / (lu * lv);
        const double dot = (ux * vx + uy * vy) / (lu * lv);
        return dot > 0 && cross < 1e-6 && std::fabs(lu - lv) <= 1e-6 * std::max(lu, lv);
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
            // Start the loop at a corner where it has one, so that no side is cut in two.
            walk.pop_back();
            const std::size_t m = walk.size();
            std::size_t corner = 0;
            for (std::size_t i = 0; i < m; ++i)
                if (!continues(walk[(i + m - 1) % m], walk[i], walk[(i + 1) % m])) {
                    corner = i;
                    break;
                }
            std::rotate(walk.begin(), walk.begin() + static_cast<std::ptrdiff_t>(corner), walk.end());
            walk.push_back(walk.front());
        }
        ++side;
        for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
            if (i > 0 && !continues(walk[i - 1], walk[i], walk[i + 1]))
                ++side;
            pieces.push_back({walk[i], walk[i + 1], side});
        }
    }
    return pieces;
}

std::string coarseSideText(const RCoarseSide& s)
{
    return sideName(s) + ", " + std::to_string(s.pieces) + (s.pieces == 1 ? " piece" : " pieces")
           + " of " + number(s.pieceLength, 3) + " beside a mesh spacing of "
           + number(s.spacing, 3) + ": divide it into at least " + std::to_string(s.piecesNeeded)
           + " pieces";
}

std::string coarseSideAdvice(const RCoarseSide& s)
{
    return "divide " + sideName(s) + " into at least " + std::to_string(s.piecesNeeded)
           + " pieces";
}

int nearestCoarseSide(const std::vector<RCoarseSide>& sides, double x, double y)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const double d = segmentDistance(x, y, sides[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}
