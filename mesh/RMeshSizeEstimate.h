#pragma once
// The size of a mesh before it is generated, from the figure alone: a division count typed two
// digits too long asks for a mesh of hundreds of millions of points, which would be generated
// until the memory runs out. The estimate is a lower bound, so that every mesh that fits is
// still made: refused is only a mesh that certainly does not fit.

#include <cstdint>

class RTriangleMesh;

struct RMeshSizeEstimate {
    double boundaryNodes = 0; // nodes of the division points (segment by segment)
    double points = 0;        // grid points of the finished mesh, at least
    std::uint64_t bytes = 0;  // memory the generation takes, at least
};

// Every generated node costs at least this much while the generator runs (the node, about two
// triangles, their places in the lookups and the quality sequence; measured near 1 KB).
inline constexpr double kMeshBytesPerPointAtLeast = 300;
// The share of the lattice's count (at the longest division piece) that the refinements put
// into the domain at least; the meshes of the examples and tests hold from about 0.9 of it.
inline constexpr double kInteriorShareAtLeast = 0.5;

// From the division counts, the longest division piece and the area of the domain (the closed
// paths of the last domain check, odd parity inside). Mesh types 2 (boundary cells) and 3 (no
// refinement) are counted by their boundary nodes; the others fill the domain with nodes no
// farther apart than the longest piece, as the lattice does.
RMeshSizeEstimate estimateMeshSize(const RTriangleMesh& figure, int meshType);

// The area of the domain enclosed by the figure's closed paths (odd parity inside), arcs as
// chords of a few pieces; 0 without paths.
double domainArea(const RTriangleMesh& figure);

// The machine's memory a generation leaves to everything else: when less is available it stops
// as out of memory (looked at every 65,536 triangles), before the system's out-of-memory killer
// would end the program for it. 256 MB; tests raise it.
std::uint64_t meshMemoryReserve();
void setMeshMemoryReserve(std::uint64_t bytes);
