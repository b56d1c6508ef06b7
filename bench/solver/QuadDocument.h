/*
 * Builds the text of an unmeshed quadrilateral document from its four corners, the pieces of each
 * side and a run's scripts, with every other setting fixed. Corner records come first, then one
 * record per side, then one path record for the whole figure.
 */
#pragma once
// A plane document of a quadrilateral (mesh type 0) for the benchmarks of plane runs: its four
// corners and the pieces of each side, and the scripts of the run. Written as the program
// writes documents.
#include <cstdio>
#include <string>

struct QuadFigure {
    // Side i runs from corner i to corner (i + 1) % 4, so the order of the corners fixes the
    // sides.
    double corners[4][2];
};

struct QuadRun {
    int PARMT = 1;             // 0 for a steady run
    const char* domain = "";   // the EQUATION section
    const char* initial = "";  // the INITIAL section
    // These go into $DELT, $TEND and $TGRID_A; $TSTART is always zero.
    double DELT = 0.05, TEND = 1.0, TGRID = 0.5;
};

// Side i gets divisions[i] pieces. The domain and initial scripts are pasted verbatim before
// "$END", so each must end with a newline.
inline std::string quadDocument(const QuadFigure& f, const int divisions[4], const QuadRun& run)
{
    // The longest record, a side record, takes 126 characters with its newline, so 200 is enough.
    char line[200];
    std::snprintf(line, sizeof line,
                  "$PARMT %d,t\n$DELT %22.14E\n$TSTART   0.00000000000000E+00\n$TEND %22.14E\n"
                  "$TGRID_A %22.14E\n",
                  run.PARMT, run.DELT, run.TEND, run.TGRID);
    std::string text =
        "\xEF\xBB\xBF$MORV 03000000\n$RESTART 0\n$MESHTYPE 0\n"
        "$MESHANGLE   0.00000000000000E+00\n$METHOD 0\n$LMAX 100\n$IPRT 0\n$IPRN 1\n"
        "$PARMX 1,x\n$PARMY 1,y\n";
    text += line;
    text += "$DELP   1.00000000000000E-08\n"
            "$OMEGA   1.00000000000000E+00\n$ALPHA   1.00000000000000E+00\n"
            "$EPS   1.00000000000000E-10\n$EPSDIF   1.00000000000000E-02\n$MISES 1\n$IFIL 1\n"
            "$FLOATINGERROR 0\n$FILEOUTTYPE 0\n$SPECIES\n$END\n$VARATTR\nu,0,u\n$END\n$DOMAIN\n";
    text += run.domain;
    text += "$END\n$INITIAL\n";
    text += run.initial;
    text += "$END\n$SUBVAR\n$END\n$ASSUME\nu = 0\n$END\n$TERMINATE\n$END\n$DEFINESYMBOL\n"
            "%unknown   #------------------------\nu          # u\n"
            "%sub       #------------------------\n%temporary #------------------------\n"
            "%input     #------------------------\n%constant  #------------------------\n$END\n"
            "$SEG_POINT\n";
    // Each corner is written with its preceding corner and itself; corner 0, for example, is
    // written with 3 and 0.
    for (int i = 0; i < 4; ++i) {
        std::snprintf(line, sizeof line, "%22.14E%22.14E%12d%6d%6d%6d%6d\n", f.corners[i][0],
                      f.corners[i][1], 1, 0, 2, (i + 3) % 4, i);
        text += line;
    }
    text += "$END\n$SEG_LINE\n";
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // Side i is written with its end corners and its midpoint; side 3 joins corners 3 and 0.
        std::snprintf(line, sizeof line, "%6d%6d%22.14E%22.14E%22.14E%6d%6d%12d%22.14E,\n", i, j,
                      0.5 * (f.corners[i][0] + f.corners[j][0]),
                      0.5 * (f.corners[i][1] + f.corners[j][1]), 0.0, divisions[i], 1, 2, 0.0);
        text += line;
    }
    double area = 0, cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // This is the shoelace sum, twice the signed area, which is halved below. It is negative
        // when the corners run clockwise. cx and cy are the mean of the corners.
        area += f.corners[i][0] * f.corners[j][1] - f.corners[j][0] * f.corners[i][1];
        cx += 0.25 * f.corners[i][0];
        cy += 0.25 * f.corners[i][1];
    }
    std::snprintf(line, sizeof line, "%12d%22.14E%22.14E%22.14E%6d%6d%6d%6d%6d,\n", 3, cx, cy,
                  0.5 * area, 4, 3, 0, 1, 2);
    text += "$END\n$SEG_PATH\n";
    text += line;
    text += "$END\n";
    return text;
}
