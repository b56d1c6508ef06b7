#include "mesh/RMeshSidesCheck.h"

#include "document/RMemoryRoom.h"
#include "document/RTriangleMesh.h"
#include "mesh/RMeshCoarseSides.h"

#include <algorithm>
#include <new>

RMeshSidesCheck checkMeshSides(const RTriangleMesh& mesh)
{
    RMeshSidesCheck check;
    std::uint64_t held = 0;
    try {
        check.sides = coarseSidesOfMesh(mesh);
        return check;
    } catch (const std::bad_alloc&) {
        held = mappedBytes(); // before the check's arrays go with the unwinding
    }
    // Without the three corners of the enclosing triangle, as the generator counts them.
    const long long points = std::max(0LL, static_cast<long long>(mesh.gridPoints.size()) - 3);
    const std::string digits = std::to_string(points);
    std::string count; // "49,656"
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            count += ',';
        count += digits[i];
    }
    check.memoryFailure =
        allocationFailedText("the check of the sides of the mesh of " + count + " points", held);
    return check;
}

void dropGeneratedMesh(RTriangleMesh& mesh)
{
    std::vector<RGridPoint>().swap(mesh.gridPoints);
    std::vector<RCellTriangle>().swap(mesh.triangles);
}
