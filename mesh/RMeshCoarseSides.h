#pragma once
#include "mesh/RCoarseSides.h"

class RTriangleMesh;

// The figure's sides too coarse for the mesh beside them (mesh/RCoarseSides.h), by segment:
// side is the segment's index, and its end points are the segment's figure points. Empty for a
// mesh without triangles.
std::vector<RCoarseSide> coarseSidesOfMesh(const RTriangleMesh& mesh);
