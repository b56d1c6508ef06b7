#pragma once
#include "mesh/RCoarseSides.h"

#include <vector>

class RTriangleMesh;

// A mesh's nodes as a run knows them from the solver data file: the enclosing triangle's three
// corners left out, a node inner unless it has a boundary normal, and its ring of neighbours
// (1-based node numbers, the node first).
struct RMeshRings {
    int np = 0;
    std::vector<double> x, y;
    std::vector<unsigned char> inner;
    std::vector<int> counts, offsets, rings;
};
RMeshRings meshRings(const RTriangleMesh& mesh);

// The figure's sides too coarse for the mesh beside them (mesh/RCoarseSides.h), by segment:
// side is the segment's index, and its end points are the segment's figure points. Empty for a
// mesh without triangles.
std::vector<RCoarseSide> coarseSidesOfMesh(const RTriangleMesh& mesh);
