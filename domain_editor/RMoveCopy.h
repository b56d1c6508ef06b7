#pragma once
#include <QString>

class RDomainEditor;
class RTriangleMesh;

// The value of pi with which the Move and Copy dialog turns its angle in degrees into radians.
constexpr double kAnglePi = 3.14159265358979;

// One of the three transformations of the Move and Copy commands; copy k is the image under
// the k-th power (k shifts, the mirror image, k rotations).
struct RTransform {
    int mode = 0;                        // 0 parallel, 1 mirror, 2 rotate
    double dx = 0.0, dy = 0.0;           // parallel shift
    double xs = 0.0, ys = 0.0;           // mirror line start
    double ux = 0.0, uy = 0.0;           // mirror line unit direction
    double xc = 0.0, yc = 0.0;           // rotation centre
    double angle = 0.0;                  // rotation in radians; positive turns clockwise

    // The image of (x, y) in a figure whose checks take points closer than `tolerance` for one.
    // A coordinate the transformation leaves alone (a shift of 0, the coordinate along an
    // axis-parallel mirror line, a turn by 0) is kept to the bit. Any other is rounded to ten
    // significant digits of the largest magnitude that went into it (the point, the shift,
    // line or centre, the image), which cleans the floating noise (0.1 + 0.2 gives 0.3, a turn
    // by 90 degrees gives 0 where the cosine leaves 2E-15), but only as far as that moves it
    // by no more than the larger of a tenth of the tolerance and the error the arithmetic
    // itself may have left (a few units in the last place of that magnitude, and for a turn
    // what pi to 15 digits leaves at the point's distance from the centre); beyond, up to
    // fifteen digits are kept, or the value as computed. Far from the origin the digits typed
    // there are thus kept, the noise is cleaned however small the figure is beside its
    // distance from the origin, and two points apart by more than 1.3 tolerances never round
    // onto one unless that distance is within the arithmetic's own error.
    void apply(int k, double x, double y, double tolerance, double& ox, double& oy) const;
};

// Moves the selected points once. A position refused by the figure's checks (they show their
// message) leaves the figure exactly as it was and returns false; otherwise one undo snapshot
// is taken and true returned.
bool moveSelection(RDomainEditor& editor, const RTransform& t);

// The most points and segments one Copy makes. Each is checked against the whole figure, so a
// copy costs about the square of what it makes: 20,000 take a second, and as many again into
// the figure they grew three.
constexpr int kMaxCopyObjects = 20000;

// The points and segments one round of a copy of the selection makes when nothing fails: every
// segment of the selected outlines and the selected segments once, their end points and the
// selected points once.
long long copyObjectsPerRound(const RTriangleMesh& figure);

// Empty when n copies of the selection stay within kMaxCopyObjects; otherwise why not, as the
// dialog shows it after "Invalid Value".
QString copyLimitReason(const RTriangleMesh& figure, long long n);

// Copies the selected outlines, segments and points n times under one undo snapshot; returns
// the number of objects that could not be copied. Each message of the figure's checks is shown
// once per copy, however many copies fail it.
int copySelection(RDomainEditor& editor, const RTransform& t, int n);
