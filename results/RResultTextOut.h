#pragma once
#include <QString>
#include <QStringList>

class RMORVCompile;
class RResultHolder;
struct SControlData;

// The twelve shapes of the result text, chosen from the parameters in use, the grids and
// whether sub variables were written at their own times.
enum ResultLayout : int {
    LayoutScalar = 1,
    LayoutPlaneSteady = 2,
    LayoutLineSteady = 3,
    LayoutLineSteadyTwoGrids = 4,
    LayoutTimeSeries = 5,
    LayoutTimeSeriesSeparate = 6,
    LayoutLine = 7,
    LayoutLineSeparate = 8,
    LayoutLineTwoGrids = 9,
    LayoutLineTwoGridsSeparate = 10,
    LayoutPlane = 11,
    LayoutPlaneSeparate = 12,
};

int resultLayout(const SControlData& control, int separateTimes);

// printf's "%<width>.<precision>E" without regard to the locale; a value whose text would lie
// above the largest double is rounded toward zero (writeScientificText).
QString formatExponent(double value, int width, int precision);

// The significant digits the tables show for a setting: 1 to 17. Seventeen digits tell every
// double apart and read back as the same double; further digits would only spell out the binary
// fraction, and the value's text would outgrow any buffer (the setting itself may hold any int).
int tableSignificantDigits(int setting);

// Receives the lines of the text tables one at a time; false stops the tables there.
class RTextLineSink {
public:
    virtual ~RTextLineSink() = default;
    virtual bool addLine(const QString& line) = 0;
};

// Writes the text tables of the selected quantities of the loaded result to the sink, with
// tableSignificantDigits(significantDigits). False when the sink stopped them.
bool ResultTextOut(RTextLineSink& sink, const RResultHolder& holder, const RMORVCompile& document,
    int significantDigits);
// The same into a list, which is replaced.
void ResultTextOut(QStringList& lines, const RResultHolder& holder, const RMORVCompile& document,
    int significantDigits);
