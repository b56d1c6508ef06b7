// The widget-free run of one two-dimensional generation; the mesh thread and its progress
// window only wrap it.
#include "document/RMessages.h"
#include "document/RNumberText.h"
#include "mesh/RDelaunay.h"
#include "document/RMemoryRoom.h"
#include "mesh/RExactPredicates.h"
#include "mesh/RMeshSizeEstimate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>

namespace {
QString pointText(double x, double y)
{
    return QStringLiteral("(%1, %2)").arg(x, 0, 'g', 15).arg(y, 0, 'g', 15);
}

// "1,234,567".
std::string groupedDigits(long long count)
{
    std::string digits = std::to_string(count);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(std::size_t(i), ",");
    return digits;
}

// An estimated count below 10^18 in three significant digits: "49,700", "497,000,000".
std::string countText(double count)
{
    double rounded = count;
    if (count >= 1000) {
        const double unit = std::pow(10.0, std::floor(std::log10(count)) - 2);
        rounded = std::round(count / unit) * unit;
    }
    return groupedDigits(std::llround(rounded));
}

// An estimated lower bound in three significant digits, "at least 49,700", or "more than
// 10^18" beyond what digits can tell.
std::string atLeastCountText(double count)
{
    if (!(count < 1e18))
        return "more than 10^18";
    return "at least " + countText(count);
}

} // namespace

QString RDelaunay::placeText(double x, double y) const
{
    return pointText(frame.globalX(x), frame.globalY(y));
}

void RDelaunay::fail(const QString& reason)
{
    if (!failed && !cancel.load(std::memory_order_acquire))
        postMessage(MessageKind::Error, QStringLiteral("The mesh cannot be generated: ") + reason);
    failed = true;
}

QString RDelaunay::pieceText(int p, int q, int segment) const
{
    // Pieces are listed segment by segment in walking order; without a segment, the piece
    // between the two nodes names it.
    if (segment < 0)
        for (const Piece& piece : pieces)
            if ((piece.p == p && piece.q == q) || (piece.p == q && piece.q == p))
                segment = piece.segment;
    int k = 0;
    for (const Piece& piece : pieces) {
        if (piece.segment == segment)
            ++k;
        if (piece.segment == segment
            && ((piece.p == p && piece.q == q) || (piece.p == q && piece.q == p)))
            break;
    }
    const RGridPoint& P = mesh->gridPoints[p];
    const RGridPoint& Q = mesh->gridPoints[q];
    return QStringLiteral("piece %1 of segment %2, from %3 to %4")
        .arg(k)
        .arg(segment)
        .arg(placeText(P.x, P.y), placeText(Q.x, Q.y));
}

QString RDelaunay::refusedFreePointText(int pt)
{
    const RTriangleMesh& m = *mesh;
    const RPoint& P = m.points[pt];
    auto nodeText = [&](int node) {
        const RGridPoint& g = m.gridPoints[node];
        if (g.sourcePoint >= 0)
            return QStringLiteral("the node of point %1, at %2")
                .arg(g.sourcePoint)
                .arg(placeText(g.x, g.y));
        return QStringLiteral("the node at %1").arg(placeText(g.x, g.y));
    };
    const QString head = QStringLiteral("free point %1, at %2, ").arg(pt).arg(placeText(P.x, P.y));
    int t = -1, n = -1, a = -1, b = -1;
    const int where = WhereIsThisPt(P.x, P.y, t, n, a, b);
    if (where == 1)
        return head + QStringLiteral("lies too close to ") + nodeText(a);
    if (where == -2) {
        const RCellTriangle& T = m.triangles[t];
        for (int k = 0; k < 3; ++k)
            if (T.vertices[k] == a)
                return head + QStringLiteral("lies on segment %1").arg(T.boundarySegments[k]);
    }
    if (where < 0 || t < 0)
        return head + QStringLiteral("lies outside the mesh");
    // Inside a triangle or on a free edge, but a split there would leave a triangle without
    // area: the point lies too close to a node or an edge of it for the mesh to keep apart.
    // The nearest corner names the place.
    const RCellTriangle& T = m.triangles[t];
    int nearest = T.vertices[0];
    auto distance = [&](int node) {
        const RGridPoint& g = m.gridPoints[node];
        return std::hypot(g.x - P.x, g.y - P.y);
    };
    for (int node : {T.vertices[1], T.vertices[2], b})
        if (node >= 0 && distance(node) < distance(nearest))
            nearest = node;
    return head + QStringLiteral("lies too close to ") + nodeText(nearest);
}

bool RDelaunay::freePointOnNode(int pt) const
{
    const RTriangleMesh& m = *mesh;
    const RPoint& P = m.points[pt];
    const int node = nodeNear(P.x, P.y);
    if (node < 0)
        return false;
    const RGridPoint& g = m.gridPoints[node];
    // A division node is computed, so it may differ from the same position typed in the
    // document's fifteen digits by a unit in the last of them.
    const double scale = std::max({std::fabs(P.x), std::fabs(P.y), std::fabs(g.x), std::fabs(g.y)});
    const double slack = 1e-14 * scale;
    return std::fabs(P.x - g.x) <= slack && std::fabs(P.y - g.y) <= slack;
}

bool RDelaunay::finishedMeshIsSound(QString& fault) const
{
    const RTriangleMesh& m = *mesh;
    // The constrained edges, each under its two nodes, with the segment both sides carry.
    auto key = [](int a, int b) {
        return (std::uint64_t(std::uint32_t(std::min(a, b))) << 32) | std::uint32_t(std::max(a, b));
    };
    std::unordered_map<std::uint64_t, int> constrained;
    for (const RCellTriangle& T : m.triangles) {
        const RGridPoint& a = m.gridPoints[T.vertices[0]];
        const RGridPoint& b = m.gridPoints[T.vertices[1]];
        const RGridPoint& c = m.gridPoints[T.vertices[2]];
        if (exactOrientation(a.x, a.y, b.x, b.y, c.x, c.y) <= 0) {
            fault = QStringLiteral("the triangle at %1, %2 and %3 has no area or is folded.")
                        .arg(placeText(a.x, a.y), placeText(b.x, b.y), placeText(c.x, c.y));
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            const int s = T.boundarySegments[i];
            if (s < 0)
                continue;
            const auto [it, added] =
                constrained.emplace(key(T.vertices[(i + 1) % 3], T.vertices[(i + 2) % 3]), s);
            if (!added && it->second != s) {
                fault = QStringLiteral("an edge carries both segment %1 and segment %2.")
                            .arg(it->second)
                            .arg(s);
                return false;
            }
        }
    }
    for (const Piece& piece : pieces) {
        if (piece.p == piece.q)
            continue; // a segment that starts where it ends has no piece to keep
        const auto it = constrained.find(key(piece.p, piece.q));
        if (it == constrained.end() || it->second != piece.segment) {
            fault = pieceText(piece.p, piece.q, piece.segment)
                    + QStringLiteral(", is no edge of the mesh.");
            return false;
        }
    }
    return true;
}

namespace {
// The value a coordinate has after the document is saved and read again: 15 significant
// digits, as the writer prints it, then the nearest double, as the reader takes it.
double asSaved(double v)
{
    char text[40];
    const int length = writeScientific14(text, v);
    double back = v;
    std::from_chars(text, text + length, back, std::chars_format::general);
    return back;
}
} // namespace

bool RDelaunay::nodesSurviveSaving(QString& fault) const
{
    const RTriangleMesh& m = *mesh;
    // Saving moves a coordinate by at most 5e-15 of its magnitude (half a unit in the 15th
    // digit) and reading by one rounding more. A triangle whose orientation, as computed,
    // exceeds the most such moves of its corners can change (its perimeter times the largest
    // move, with room for the rounding of the computation) keeps it; only the others are
    // saved and read in earnest and tested exactly.
    constexpr double kMove = 5.3e-15 * 1.4142135623730951;
    // The document holds the nodes in the figure's coordinates.
    struct Place {
        double x, y;
    };
    auto place = [&](int node) {
        const RGridPoint& g = m.gridPoints[node];
        return Place{frame.globalX(g.x), frame.globalY(g.y)};
    };
    for (const RCellTriangle& T : m.triangles) {
        const Place a = place(T.vertices[0]);
        const Place b = place(T.vertices[1]);
        const Place c = place(T.vertices[2]);
        const double left = (b.x - a.x) * (c.y - a.y), right = (b.y - a.y) * (c.x - a.x);
        const double det = left - right;
        const double magnitude = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x),
                                           std::fabs(b.y), std::fabs(c.x), std::fabs(c.y)});
        // Each side no longer than the sum of its coordinate differences.
        const double perimeter = std::fabs(b.x - a.x) + std::fabs(b.y - a.y)
                                 + std::fabs(c.x - b.x) + std::fabs(c.y - b.y)
                                 + std::fabs(a.x - c.x) + std::fabs(a.y - c.y);
        const double move = kMove * magnitude;
        const double bound = 2 * (move * perimeter + 4 * move * move)
                             + 1e-15 * (std::fabs(left) + std::fabs(right));
        if (det > bound)
            continue;
        const double ax = asSaved(a.x), ay = asSaved(a.y), bx = asSaved(b.x), by = asSaved(b.y);
        const double cx = asSaved(c.x), cy = asSaved(c.y);
        if (exactOrientation(ax, ay, bx, by, cx, cy) > 0)
            continue;
        fault = QStringLiteral("its nodes near %1 lie so close together that the 15 significant "
                               "digits of the document cannot tell them apart; saved, the mesh "
                               "would hold a triangle without area.")
                    .arg(pointText(a.x, a.y));
        return false;
    }
    return true;
}

std::vector<double> RDelaunay::roundNodesAsSaved()
{
    std::vector<double> generated;
    generated.reserve(2 * mesh->gridPoints.size());
    for (RGridPoint& g : mesh->gridPoints) {
        generated.push_back(g.x);
        generated.push_back(g.y);
        g.x = frame.frameX(asSaved(frame.globalX(g.x)));
        g.y = frame.frameY(asSaved(frame.globalY(g.y)));
    }
    return generated;
}

void RDelaunay::swapNodeCoordinates(std::vector<double>& xy)
{
    for (size_t i = 0; i < mesh->gridPoints.size() && 2 * i + 1 < xy.size(); ++i) {
        std::swap(mesh->gridPoints[i].x, xy[2 * i]);
        std::swap(mesh->gridPoints[i].y, xy[2 * i + 1]);
    }
}

bool RDelaunay::generate()
{
    failed = false;
    // Refused before anything is allocated or changed when it certainly cannot fit.
    const RMeshSizeEstimate size = estimateMeshSize(*mesh, meshType);
    const RMemoryRoom room = memoryRoom();
    if (!room.holds(size.bytes)) {
        fail(QString::fromStdString(
            notEnoughMemoryText("the mesh of " + atLeastCountText(size.points) + " points needs",
                                MemoryFigure::atLeast, size.bytes, room)));
        return false;
    }
    long long reached = 0;
    nodesReached = 0;
    try {
        return generateInFrame();
    } catch (const std::bad_alloc&) {
        // Without the three corners of the enclosing triangle.
        const long long nodes = std::max(nodesReached, static_cast<long long>(mesh->gridPoints.size()));
        reached = std::max(0LL, nodes - 3);
    }
    // What the generation holds goes first, so that the message can be made and shown.
    releaseGeneration();
    // The estimate is a lower bound: beside a count already beyond it, it would read as if the
    // mesh had fewer points than it had made.
    std::string text = "not enough memory: the memory ran out at " + groupedDigits(reached)
                       + " grid points of "
                       + (size.points > double(reached)
                              ? "a mesh of " + atLeastCountText(size.points) + " points"
                              : std::string("the mesh"));
    if (room.bytes != UINT64_MAX && room.addressSpaceLimited)
        text += ", with the address space limit leaving " + memorySizeText(room.bytes)
                + " when it started";
    else if (room.bytes != UINT64_MAX)
        text += ", with " + memorySizeText(room.bytes) + " available when it started";
    fail(QString::fromStdString(text));
    return false;
}

bool RDelaunay::generateInFrame()
{
    frame = RMeshFrame::ofFigure(*mesh);
    if (frame.identity())
        return generateMesh();
    // The mesh is made on a copy of the figure in the frame, and the figure itself is never
    // moved: the editor may draw it while the generation runs.
    RTriangleMesh* const figure = mesh;
    figure->gridPoints.clear();
    figure->triangles.clear();
    RTriangleMesh local(1);
    struct Restore {
        RDelaunay& generator;
        RTriangleMesh* figure;
        ~Restore()
        {
            // The walks and lookups hold the frame's coordinates; a later test of a point asks
            // the figure's.
            generator.attachMesh(figure);
            generator.frame = RMeshFrame();
            generator.outlineWalksReady = false;
            generator.pathWalksReady = false;
            generator.index.clear();
        }
    } restore{*this, figure};
    copyFigureInFrame(*figure, frame, local);
    attachMesh(&local);
    try {
        if (!generateMesh())
            return false;
    } catch (const std::bad_alloc&) {
        // A run out of memory tells how far it came on the copy.
        nodesReached = static_cast<long long>(local.gridPoints.size());
        throw;
    }
    takeMeshFromFrame(local, *figure);
    return true;
}

void RDelaunay::takeMeshFromFrame(RTriangleMesh& local, RTriangleMesh& figure)
{
    // The nodes hold what the document keeps of them (roundNodesAsSaved), brought back from
    // the frame within a rounding; saving the same digits again makes that exact.
    for (RGridPoint& g : local.gridPoints) {
        g.x = asSaved(frame.globalX(g.x));
        g.y = asSaved(frame.globalY(g.y));
        g.spacing *= std::pow(10.0, frame.decade);
    }
    figure.gridPoints = std::move(local.gridPoints);
    figure.triangles = std::move(local.triangles);
}

void RDelaunay::releaseGeneration()
{
    std::vector<RGridPoint>().swap(mesh->gridPoints);
    std::vector<RCellTriangle>().swap(mesh->triangles);
    std::vector<RGridPoint>().swap(roughNodes);
    std::vector<RCellTriangle>().swap(roughTriangles);
    std::vector<int>().swap(flipStack);
    flipCount = 0;
    seq.clear();
    index.clear();
    lineTable.clear();
    regionTable.clear();
    pieces.clear();
    pieces.shrink_to_fit();
}

bool RDelaunay::generateMesh()
{
    roughMesh();
    roughNodes.clear();
    roughTriangles.clear();
    // Type 4, and the automatic type (0, or any value outside 1 to 4) where the boundary's
    // spacings differ by 2 to 1 or more, grade their nodes by the spacings; the lattice and the
    // boundary cells may leave flat triangles that the flat-triangle step mends from such a mesh
    // instead, made from the rough mesh kept here.
    const bool automatic = meshType < 1 || meshType > 4;
    const bool gradedBySpacing =
        meshType == 4 || (automatic && !(minSpacing / maxSpacing > 0.5));
    if (!stopped() && !gradedBySpacing && meshType != 3) {
        roughNodes = mesh->gridPoints;
        roughTriangles = mesh->triangles;
    }
    if (!stopped()) {
        switch (meshType) {
        case 1:
            smallMesh_type1();
            break;
        case 2:
            smallMesh_type2();
            break;
        case 3:
            break;
        case 4:
            smallMesh_type3();
            break;
        default:
            if (gradedBySpacing)
                smallMesh_type3();
            else
                smallMesh_type1();
            break;
        }
        if (!stopped())
            removeNodesOfFlatTriangles();
        if (!stopped())
            flipFailingEdges();
        // Without refinement the mesh holds the boundary nodes only.
        if (!stopped() && meshType != 3)
            splitAvoidableFlatTriangles();
        // A cancelled mesh is discarded, so it gets no rings either.
        QString fault;
        if (!stopped() && (!finishedMeshIsSound(fault) || !nodesSurviveSaving(fault)))
            fail(fault);
        // Saving moves each node by up to half a unit in its 15th digit. For a figure whose
        // size is below about 1e-10 of its coordinates, that is enough to put a node inside the
        // circle of a neighbouring triangle: the saved mesh would fail the circle test the mesh
        // in memory passed. So the nodes take their saved coordinates here, the edges they
        // make fail are flipped, and the mesh in memory is the one the document holds.
        std::vector<double> generated;
        if (!stopped()) {
            generated = roundNodesAsSaved();
            flipFailingEdges();
            if (!finishedMeshIsSound(fault))
                fail(fault);
        }
        if (!stopped()) {
            // Normals and region tables come from the nodes as generated, as they always did:
            // from the saved coordinates a normal would differ in its last digits, and every
            // saved mesh with a curved boundary would change for nothing.
            swapNodeCoordinates(generated);
            SetConnNorm();
            SetInteg2Grid();
            swapNodeCoordinates(generated);
        }
    }
    // The lookups serve the generation only; their memory goes with it.
    index.clear();
    if (stopped()) {
        mesh->gridPoints.clear();
        mesh->triangles.clear();
        seq.clear();
        return false;
    }
    return true;
}
