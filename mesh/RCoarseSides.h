#pragma once
// Sides of a plane figure too coarse for the mesh beside them.
//
// A side divided into one or two pieces next to finely divided ones leaves its pieces as long
// mesh edges with no boundary node between their ends, while the inner nodes that the fine
// sides bring crowd up to them. The difference formulas of those nodes then see the boundary
// values at the pieces' ends only, not along them: a quadratic answer still comes out exact
// (its formulas are exact for quadratics), but a smooth one is far off beside such a side, by
// more than a hundred times what an evenly divided mesh of as many points gives. The measure
// of a piece is how close the nearest inner node comes to it, over its length: about 0.5 and
// more on any evenly divided mesh, below a few hundredths beside a side of one piece; what is
// measured is the piece's length against the spacing of the mesh beside it (below).
//
// Plain C++ over the mesh's arrays, so that the mesher's callers and the engine tell the same.

#include <string>
#include <vector>

// A boundary piece: a mesh edge between two boundary nodes along the boundary. Pieces of one
// side of the figure share their side number.
struct RBoundaryPiece {
    int a = 0, b = 0; // 0-based nodes at its ends
    int side = 0;
    double along = 0; // its length along the boundary where that is not its chord (an arc's)
};

struct RCoarseSide {
    int side = 0;                             // the pieces' side number
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;    // its end points
    int pieces = 0;                           // its division pieces
    double pieceLength = 0;                   // the longest of them
    double spacing = 0;                       // the mesh spacing beside it
    double adjoiningPiece = 0;                // the shortest piece of another side at its ends
    double againstSpacing = 0;                // its longest piece over the spacing beside it
    double againstNeighbours = 0;             // ... over the shortest piece it meets
    double length = 0;                        // its length (of its pieces, for an arc)
    int piecesWanted = 0;                     // pieces as short as those of the sides it meets
    int piecesNeeded = 0;                     // that, and at least one piece more than it has
};

// A side is too coarse for the mesh beside it when a piece of it is longer than
// kCoarseAgainstSpacing times the spacing of the mesh beside the piece (the median length of the
// mesh edges at its nearest inner nodes), or longer than kCoarseAgainstNeighbours times a piece
// it meets at its ends. Measured over a thousand meshes of figures with sides of one or two pieces
// beside finely divided ones and their evenly divided controls (every mesh type, curved and
// graded sides): every mesh on which a smooth answer came out more than ten times as far off as
// on its control passes one of the two, no control passes either (the first stays below 1.5 on
// every control, the second below 1.6), and a side divided into piecesNeeded pieces no longer
// passes. The first finds the inner nodes crowding up to a long piece; the second a lattice
// mesh (type 1), whose spacing is the longest piece's and so as coarse as the side.
inline constexpr double kCoarseAgainstSpacing = 2.5;
inline constexpr double kCoarseAgainstNeighbours = 8.0;

// The fewest pieces of an arc that its nodes show as an arc (four nodes on one circle, three
// equal chords turning alike). A run names an arc of fewer pieces piece by piece, by their
// chords; the mesh command, which knows the figure, names it whole, and measures an arc of one
// piece by its chord as a run does.
inline constexpr int kArcPiecesSeen = 3;

// The sides with at least one piece too coarse for the mesh beside it, in the order of their
// first piece, each named from the end with the smaller x. A side whose pieces are already as
// short as those it meets is left out: the inner nodes crowd it from elsewhere. inner[p] is
// non-zero for an inner node (every node that is not on the boundary); the rings (1-based node
// numbers, each ring its node first) give the mesh edges.
std::vector<RCoarseSide> findCoarseSides(int np, const double* x, const double* y,
                                         const unsigned char* inner, const int* ringCounts,
                                         const int* ringOffsets, const int* rings,
                                         const std::vector<RBoundaryPiece>& pieces);

// The boundary pieces of a mesh known by its rings (1-based node numbers, each ring its node
// first): a boundary node's ring is open and runs from one boundary neighbour to the other.
// Consecutive pieces on one straight line, of one length or graded, make a side, as the
// divisions of a straight side of the figure do; so do kArcPiecesSeen or more consecutive
// pieces whose nodes lie on one circle, turning one way through at most a half circle, of one
// length or graded, as the divisions of an arc do (each piece's `along` is then its arc). Every
// other piece is a side of its own: the nodes of an arc of fewer pieces (three or fewer nodes)
// lie on one circle whatever they are, and look like the corners of a polygon.
std::vector<RBoundaryPiece> boundaryPiecesFromRings(int np, const double* x, const double* y,
                                                    const unsigned char* inner,
                                                    const int* ringCounts,
                                                    const int* ringOffsets,
                                                    const int* rings);

// Puts the end with the smaller x first (the smaller y where x is the same to rounding), so that
// the mesh command, which knows the segments, and a run, which knows the mesh alone, name a side
// the same way whichever way it was drawn.
void orderCoarseSideEnds(RCoarseSide& side);

// Sets piecesWanted and piecesNeeded from the side's length, its spacing and the pieces it
// meets (after a caller that knows the side better has set its length).
void setPiecesNeeded(RCoarseSide& side);

// "the side from (0, 0) to (3, 0), 1 piece of 3 beside a mesh spacing of 0.0373 and pieces of
// 0.0194 at its ends: divide it into at least 155 pieces"
std::string coarseSideText(const RCoarseSide& side);
// "divide the side from (0, 0) to (3, 0) into at least 150 pieces"
std::string coarseSideAdvice(const RCoarseSide& side);

// What the grid window shows after meshing: every side as coarseSideText says it, and why it
// matters.
std::string coarseSidesMessage(const std::vector<RCoarseSide>& sides);

// The side nearest to (x, y) among those no farther from it than their length (a side reaches
// that far into the mesh), -1 when there is none.
int nearestCoarseSide(const std::vector<RCoarseSide>& sides, double x, double y);
