#pragma once
// The coarse-side check of a mesh just generated, as the grid window and the mesh command make
// it. The check takes memory of its own, some of the mesh's size; when it cannot have it, the
// mesh is reported as the generator reports a mesh that ran out of memory ("The mesh cannot be
// generated: not enough memory: ..."), instead of ending the program.

#include "mesh/RCoarseSides.h"

#include <string>
#include <vector>

class RTriangleMesh;

struct RMeshSidesCheck {
    std::vector<RCoarseSide> sides; // the sides too coarse for the mesh beside them
    // Empty when the check was made; otherwise its "not enough memory: ..." line.
    std::string memoryFailure;
};

// coarseSidesOfMesh (mesh/RMeshCoarseSides.h) with a failed allocation caught: the memory it
// took is given back, and `memoryFailure` names the mesh and what the program held.
RMeshSidesCheck checkMeshSides(const RTriangleMesh& mesh);

// The mesh's nodes and triangles given back, as after a generation that failed: the figure is
// left without a mesh.
void dropGeneratedMesh(RTriangleMesh& mesh);
