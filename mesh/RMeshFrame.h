#pragma once
#include "document/RTriangleMesh.h"
// The coordinates the generator works in.
//
// Every decision of the generator (which triangle is worst, whether a point lies on an edge,
// when a refinement ends) is taken on rounded numbers, and many of them are near ties: on an
// evenly divided side many triangles rate alike, and which comes first decides the rest of the
// mesh. The same figure drawn 1e4 further along, or in millimetres instead of metres, rounds
// differently and so would mesh to another number of nodes. The generator therefore works on
// the figure moved by a round reference point near its middle and measured in a unit that is
// a power of a thousand (the steps between units of length: mm, m, km), chosen by the
// figure's size, with every coordinate rounded to the digits the document holds of it. A
// figure moved by a multiple of a hundred units, or scaled by a power of a thousand, then has
// exactly the coordinates of the figure as first drawn, and meshes to the same nodes up to the
// move and the scale.
//
// A figure within 50 units of the origin whose size lies between kFrameLow and a thousand
// times that (0.079 to 79) is its own frame: it meshes as it always did, to the bit.

// The lower end of the sizes measured in the figure's own unit; an irrational power of ten,
// so that no figure of a round size lies on the edge between two units.
inline constexpr double kFrameLow = 0.079432823472428150; // 10^-1.1

class RMeshFrame {
public:
    // The frame of the figure's segments, as the generator bounds them (arcs by their division
    // points). A figure without a finite positive size keeps its own coordinates.
    static RMeshFrame ofFigure(const RTriangleMesh& figure);

    // Whether the frame is the figure's own coordinates.
    bool identity() const { return decade == 0 && originX == 0 && originY == 0; }

    // A figure coordinate (as the document holds it, 15 significant digits) in the frame,
    // rounded to the digits the document holds of it.
    double figureX(double x) const { return toFrame(x, originX, 1); }
    double figureY(double y) const { return toFrame(y, originY, 1); }
    // A length of the figure (an arc's radius) and an area, likewise.
    double figureLength(double r) const { return toFrame(r, 0, 1); }
    double figureArea(double a) const { return toFrame(a, 0, 2); }
    // A position in the frame in the figure's coordinates, and back without rounding.
    double globalX(double x) const;
    double globalY(double y) const;
    double frameX(double x) const;
    double frameY(double y) const;

    int decade = 0;             // the frame's unit is 10^decade of the figure's (a multiple of 3)
    double originX = 0, originY = 0; // the frame's origin in the figure's coordinates

private:
    double toFrame(double v, double origin, int power) const;
};

// The figure (points, segments, outlines, closed paths and tolerance) of `figure` in the frame,
// into `local`, which holds no mesh.
void copyFigureInFrame(const RTriangleMesh& figure, const RMeshFrame& frame,
                       RTriangleMesh& local);
