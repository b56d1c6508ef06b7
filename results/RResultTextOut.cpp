/*
 * Turns a loaded result into text tables, line by line. resultLayout picks one layout from the
 * document's control data and from whether sub variables kept their own times, and TextTables
 * writes that layout's names lines and data lines to a sink. Columns come from the holder's
 * selection lists, each mapped to the place of its value in a stored row; a data line is written
 * only when all its values are there. Labels and values are padded to widths derived from the
 * significant digits, so a names line's lead-in matches the labels beneath it. The sink may stop
 * the output at any line; the list overload collects every line.
 */
#include "results/RResultTextOut.h"

#include "document/RMORVCompile.h"
#include "document/RScientificText.h"
#include "results/RResultHolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

// Steady results (PARMT 0) are chosen by space dimension alone, with the two-grid line as the only
// variant. Transient ones are chosen by whether x and y vary, and only they have the separate
// forms, taken when separateTimes is nonzero.
int resultLayout(const SControlData& control, int separateTimes)
{
    const bool separate = separateTimes != 0;
    const bool twoGrids = control.twoGrid > 0;
    if (control.PARMT == 0) {
        if (control.spaceDimension == 0)
            return LayoutScalar;
        if (control.spaceDimension == 2)
            return LayoutPlaneSteady;
        return twoGrids ? LayoutLineSteadyTwoGrids : LayoutLineSteady;
    }
    const bool x = control.PARMX != 0, y = control.PARMY != 0;
    if (x && y)
        return separate ? LayoutPlaneSeparate : LayoutPlane;
    if (!x && !y)
        return separate ? LayoutTimeSeriesSeparate : LayoutTimeSeries;
    if (twoGrids)
        return separate ? LayoutLineTwoGridsSeparate : LayoutLineTwoGrids;
    return separate ? LayoutLineSeparate : LayoutLine;
}

// Finite values within the precision the scientific writer takes go through it; anything else,
// such as infinity, NaN or another precision, goes through std::to_chars in upper case. A failed
// conversion leaves only blanks, and the text is padded on the left but never cut to the width.
QString formatExponent(double value, int width, int precision)
{
    char buffer[64];
    QString text;
    if (std::isfinite(value) && precision >= 0 && precision <= scientific_text::kMostPrecision) {
        text = QString::fromLatin1(buffer, writeScientificText(buffer, value, precision));
    } else {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
            std::chars_format::scientific, precision);
        text = ec == std::errc() ? QString::fromLatin1(buffer, end - buffer).toUpper() : QString();
    }
    if (text.size() < width)
        text.prepend(QString(width - text.size(), u' '));
    return text;
}

namespace {

// Never shortens its text, so a longer name pushes the rest of its line to the right.
QString padLeft(const QString& text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u' ') + text;
}

// Closes every names line after its last name.
const QString NamesEnd = QStringLiteral(" __________");

// One column of a table: a selected quantity and where its value stands in a row.
struct Column {
    QString name;
    bool sub = false;
    // Index of the column's value within a row of its buffer.
    int valueIndex = 0;
};

// Writes one result's tables through add(), reading the holder's result and selection lists by
// reference, so the holder and the document must outlive it. Once the sink refuses a line,
// m_stopped stays set: later lines are dropped and the loops end early.
class TextTables {
public:
    TextTables(RTextLineSink& sink, const RResultHolder& holder, const RMORVCompile& document,
        int digits)
        : m_sink(sink), m_data(holder.result), m_selectedVariables(holder.selectedVariables),
          m_selectedSubs(holder.selectedSubVariables), m_control(*document.control),
          m_symbols(*document.symbols), m_s(tableSignificantDigits(digits))
    {
    }

    // False when the sink stopped the tables.
    bool write();

private:
    enum Grid { AnyGrid, Grid1, Grid2 };

    // A value takes m_s + 7 characters with m_s - 1 digits after the first, and a coordinate one
    // character less; with m_s = 6 that is 13 and 12.
    QString value(double v) const { return formatExponent(v, m_s + 7, m_s - 1); }
    QString coordinate(double v) const { return formatExponent(v, m_s + 6, m_s - 1); }
    // 8 + 1 + (m_s + 7) = m_s + 16 characters, which is lineWidth(); lineLabel and gridTimeLabel
    // (1 + 7 + 1 + m_s + 7) have the same width.
    QString timeLabel(double t) const { return padLeft(m_symbols.tName, 8) + u'=' + value(t); }
    QString gridTimeLabel(QChar mark, double t) const
    {
        return mark + padLeft(m_symbols.tName, 7) + u'=' + value(t);
    }
    // Filled out to planeWidth(): m_s + 16 + m_s - 1 = 2 m_s + 15, which is also the width of
    // pointLabel, 3 + 2 (m_s + 6).
    QString planeTimeLabel(double t) const { return timeLabel(t) + QString(m_s - 1, u' '); }
    QString lineLabel(const RResultPoint& p) const
    {
        if (m_control.PARMX != 0)
            return padLeft(m_symbols.xName, 8) + u'=' + value(p.x);
        return padLeft(m_symbols.yName, 8) + u'=' + value(p.y);
    }
    QString pointLabel(const RResultPoint& p) const
    {
        return u'(' + coordinate(p.x) + u',' + coordinate(p.y) + u')';
    }
    QString blanks(int n) const { return QString(n, u' '); }
    // Lead-ins of names lines, as wide as the labels of the data lines below them.
    int lineWidth() const { return m_s + 16; }
    int planeWidth() const { return 2 * m_s + 15; }

    QList<Column> columns(bool variables, bool subs, Grid grid) const;
    QList<Column> oneGridColumns(bool variables, bool subs) const
    {
        // In a two-grid result these layouts show only the grid-1 quantities.
        return columns(variables, subs, m_control.twoGrid > 0 ? Grid1 : AnyGrid);
    }
    void namesLine(const QString& leadIn, const QList<Column>& columns);
    void dataLine(const QString& label, const QList<Column>& columns,
        const RResultRowBuffer& variableRows, const RResultRowBuffer& subRows, std::int64_t row);

    void scalar();
    void steady(const QString& leadIn, const std::function<QString(const RResultPoint&)>& label);
    void steadyTwoGrids();
    void timeSeries();
    void separateSections(const std::function<void(bool sub)>& part);
    void timeSeriesPart(bool sub);
    void lineTransient(bool separate, bool plane);
    void linePart(bool sub, bool plane);
    void twoGridTables(double time, std::int64_t timeIndex, const QList<Column>& grid1,
        const QList<Column>& grid2);
    void lineTwoGrids();
    void lineTwoGridsSeparate();
    void add(const QString& line)
    {
        if (!m_stopped && !m_sink.addLine(line))
            m_stopped = true;
    }

    RTextLineSink& m_sink;
    bool m_stopped = false;
    const RResultData& m_data;
    const QList<int>& m_selectedVariables;
    const QList<int>& m_selectedSubs;
    const SControlData& m_control;
    const SSymbolTable& m_symbols;
    const int m_s;
};

// The selected quantities of the asked kinds on the asked grid, in list order. A row of one
// grid holds only that grid's quantities, so a value stands at the quantity's rank among the
// quantities of its kind on its grid.
QList<Column> TextTables::columns(bool variables, bool subs, Grid grid) const
{
    QList<Column> result;
    auto add = [&](const QList<int>& selected, const QStringList& names,
                   const QList<int>& attributes, int count, bool sub) {
        for (int number : selected) {
            // Numbers outside 1..count are skipped, and a number listed twice gives two columns.
            if (number < 1 || number > count)
                continue;
            const bool second = attributes.value(number - 1) != 0;
            if ((grid == Grid1 && second) || (grid == Grid2 && !second))
                continue;
            // Example: with attributes 0, 1, 0, 1, quantity 3 on Grid1 gets rank 1, since only
            // quantity 1 before it is on grid 1; with AnyGrid its rank stays 2.
            int rank = number - 1;
            if (grid != AnyGrid) {
                rank = 0;
                for (int k = 0; k < number - 1; ++k)
                    if ((attributes.value(k) != 0) == second)
                        ++rank;
            }
            result.append(Column{names.value(number - 1), sub, rank});
        }
    };
    if (variables)
        add(m_selectedVariables, m_symbols.variableNames, m_symbols.variableAttributes,
            m_control.variableCount, false);
    if (subs)
        add(m_selectedSubs, m_symbols.subVariableNames, m_symbols.subVariableAttributes,
            m_control.subVariableCount, true);
    return result;
}

void TextTables::namesLine(const QString& leadIn, const QList<Column>& list)
{
    QString line = leadIn;
    for (const Column& c : list)
        line += padLeft(c.name, m_s + 7);
    add(line + NamesEnd);
}

// Written only when every row it reads was stored.
void TextTables::dataLine(const QString& label, const QList<Column>& list,
    const RResultRowBuffer& variableRows, const RResultRowBuffer& subRows, std::int64_t row)
{
    for (const Column& c : list) {
        const RResultRowBuffer& rows = c.sub ? subRows : variableRows;
        if (row >= rows.count() || c.valueIndex >= rows.valueCount())
            return;
    }
    QString line = label;
    for (const Column& c : list)
        line += value((c.sub ? subRows : variableRows).values(row)[c.valueIndex]);
    add(line);
}

// Every stored row of the variable buffer, and then of the sub-variable buffer, goes into one
// line, followed by an empty line. Unlike in dataLine, a column whose index lies beyond the row's
// width is only left out.
void TextTables::scalar()
{
    const QList<Column> variables = oneGridColumns(true, false);
    const QList<Column> subs = oneGridColumns(false, true);
    namesLine(QString(), variables + subs);
    QString line;
    auto append = [&](const RResultRowBuffer& rows, const QList<Column>& list) {
        for (std::int64_t r = 0; r < rows.count(); ++r)
            for (const Column& c : list)
                if (c.valueIndex < rows.valueCount())
                    line += value(rows.values(r)[c.valueIndex]);
    };
    append(m_data.variableRows1, variables);
    append(m_data.subVariableRows1, subs);
    add(line);
    add(QString());
}

void TextTables::steady(const QString& leadIn,
    const std::function<QString(const RResultPoint&)>& label)
{
    const QList<Column> list = oneGridColumns(true, true);
    namesLine(leadIn, list);
    // A steady result has one output, so the row of point p is row p.
    const std::int64_t n = std::int64_t(m_data.grid1Points.size());
    for (std::int64_t p = 0; p < n && !m_stopped; ++p)
        dataLine(label(m_data.grid1Points[p]), list, m_data.variableRows1,
            m_data.subVariableRows1, p);
}

void TextTables::steadyTwoGrids()
{
    const QString gap = blanks(m_s + 15);
    auto grid = [&](QChar mark, const QList<Column>& list, const std::vector<RResultPoint>& points,
                    const RResultRowBuffer& variableRows, const RResultRowBuffer& subRows) {
        // A grid with no selected quantities does not even write its names line.
        if (list.isEmpty())
            return;
        // '+' marks grid 1 and '_' grid 2; the mark and gap make m_s + 16 characters, as the
        // labels below do.
        namesLine(mark + gap, list);
        for (std::int64_t p = 0; p < std::int64_t(points.size()) && !m_stopped; ++p)
            dataLine(lineLabel(points[p]), list, variableRows, subRows, p);
    };
    grid(u'+', columns(true, true, Grid1), m_data.grid1Points, m_data.variableRows1,
        m_data.subVariableRows1);
    grid(u'_', columns(true, true, Grid2), m_data.grid2Points, m_data.variableRows2,
        m_data.subVariableRows2);
}

void TextTables::timeSeries()
{
    const QList<Column> list = oneGridColumns(true, true);
    namesLine(blanks(lineWidth()), list);
    // Row i holds output i; a time without its row is left out by dataLine.
    for (std::size_t i = 0; i < m_data.variableTimes.size() && !m_stopped; ++i)
        dataLine(timeLabel(m_data.variableTimes[i]), list, m_data.variableRows1,
            m_data.subVariableRows1, std::int64_t(i));
}

void TextTables::separateSections(const std::function<void(bool sub)>& part)
{
    // The headers count the selection lists as they are, including numbers that columns() skips,
    // and both sections are written even when a part writes nothing.
    add(QStringLiteral("[VARIABLE] %1").arg(m_selectedVariables.size()));
    part(false);
    add(QStringLiteral("[END]"));
    add(QStringLiteral("[SUB_VARIABLE] %1").arg(m_selectedSubs.size()));
    if (!m_stopped)
        part(true);
    add(QStringLiteral("[END]"));
}

void TextTables::timeSeriesPart(bool sub)
{
    if ((sub ? m_selectedSubs : m_selectedVariables).isEmpty())
        return;
    const QList<Column> list = oneGridColumns(!sub, sub);
    // Each kind is paired with its own time list, using row i of its buffer for time i.
    const std::vector<double>& times = sub ? m_data.subVariableTimes : m_data.variableTimes;
    namesLine(blanks(lineWidth()), list);
    for (std::size_t i = 0; i < times.size() && !m_stopped; ++i)
        dataLine(timeLabel(times[i]), list, m_data.variableRows1, m_data.subVariableRows1,
            std::int64_t(i));
}

// Layouts 7 and 11: one table per variable time with the sub variables of the same index.
void TextTables::lineTransient(bool separate, bool plane)
{
    if (separate) {
        separateSections([&](bool sub) { linePart(sub, plane); });
        return;
    }
    const QList<Column> list = oneGridColumns(true, true);
    const std::vector<RResultPoint>& points = m_data.grid1Points;
    const std::int64_t n = std::int64_t(points.size());
    for (std::size_t i = 0; i < m_data.variableTimes.size() && !m_stopped; ++i) {
        const double t = m_data.variableTimes[i];
        namesLine(plane ? planeTimeLabel(t) : timeLabel(t), list);
        // Output i occupies the n rows that start at n * i; with 50 points, output 2 is rows 100
        // to 149.
        for (std::int64_t p = 0; p < n && !m_stopped; ++p)
            dataLine(plane ? pointLabel(points[p]) : lineLabel(points[p]), list,
                m_data.variableRows1, m_data.subVariableRows1, n * std::int64_t(i) + p);
    }
}

void TextTables::linePart(bool sub, bool plane)
{
    if ((sub ? m_selectedSubs : m_selectedVariables).isEmpty())
        return;
    const QList<Column> list = oneGridColumns(!sub, sub);
    const std::vector<double>& times = sub ? m_data.subVariableTimes : m_data.variableTimes;
    const std::vector<RResultPoint>& points = m_data.grid1Points;
    const std::int64_t n = std::int64_t(points.size());
    for (std::size_t i = 0; i < times.size() && !m_stopped; ++i) {
        namesLine(plane ? planeTimeLabel(times[i]) : timeLabel(times[i]), list);
        for (std::int64_t p = 0; p < n && !m_stopped; ++p)
            dataLine(plane ? pointLabel(points[p]) : lineLabel(points[p]), list,
                m_data.variableRows1, m_data.subVariableRows1, n * std::int64_t(i) + p);
    }
}

void TextTables::twoGridTables(double time, std::int64_t i, const QList<Column>& grid1,
    const QList<Column>& grid2)
{
    auto grid = [&](QChar mark, const QList<Column>& list, const std::vector<RResultPoint>& points,
                    const RResultRowBuffer& variableRows, const RResultRowBuffer& subRows) {
        if (list.isEmpty())
            return;
        namesLine(gridTimeLabel(mark, time), list);
        // Each grid counts rows by its own point count, so the same i finds different row numbers
        // on the two grids.
        const std::int64_t n = std::int64_t(points.size());
        for (std::int64_t p = 0; p < n && !m_stopped; ++p)
            dataLine(lineLabel(points[p]), list, variableRows, subRows, n * i + p);
    };
    grid(u'+', grid1, m_data.grid1Points, m_data.variableRows1, m_data.subVariableRows1);
    grid(u'_', grid2, m_data.grid2Points, m_data.variableRows2, m_data.subVariableRows2);
}

void TextTables::lineTwoGrids()
{
    const QList<Column> grid1 = columns(true, true, Grid1);
    const QList<Column> grid2 = columns(true, true, Grid2);
    for (std::size_t i = 0; i < m_data.variableTimes.size() && !m_stopped; ++i)
        twoGridTables(m_data.variableTimes[i], std::int64_t(i), grid1, grid2);
}

void TextTables::lineTwoGridsSeparate()
{
    // The sub-variable part uses the sub-variable times, with both grids for each time.
    separateSections([&](bool sub) {
        const QList<Column> grid1 = columns(!sub, sub, Grid1);
        const QList<Column> grid2 = columns(!sub, sub, Grid2);
        const std::vector<double>& times = sub ? m_data.subVariableTimes : m_data.variableTimes;
        for (std::size_t i = 0; i < times.size() && !m_stopped; ++i)
            twoGridTables(times[i], std::int64_t(i), grid1, grid2);
    });
}

bool TextTables::write()
{
    switch (resultLayout(m_control, m_data.separateTimes)) {
    case LayoutScalar:
        scalar();
        break;
    case LayoutPlaneSteady:
        steady(blanks(planeWidth()), [this](const RResultPoint& p) { return pointLabel(p); });
        break;
    case LayoutLineSteady:
        steady(blanks(lineWidth()), [this](const RResultPoint& p) { return lineLabel(p); });
        break;
    case LayoutLineSteadyTwoGrids:
        steadyTwoGrids();
        break;
    case LayoutTimeSeries:
        timeSeries();
        break;
    case LayoutTimeSeriesSeparate:
        separateSections([this](bool sub) { timeSeriesPart(sub); });
        break;
    case LayoutLine:
        lineTransient(false, false);
        break;
    case LayoutLineSeparate:
        lineTransient(true, false);
        break;
    case LayoutLineTwoGrids:
        lineTwoGrids();
        break;
    case LayoutLineTwoGridsSeparate:
        lineTwoGridsSeparate();
        break;
    case LayoutPlane:
        lineTransient(false, true);
        break;
    case LayoutPlaneSeparate:
        lineTransient(true, true);
        break;
    }
    // False only when the sink refused a line.
    return !m_stopped;
}

class ListSink : public RTextLineSink {
public:
    explicit ListSink(QStringList& lines) : m_lines(lines) {}
    // Never refuses a line, so the list receives every table.
    bool addLine(const QString& line) override
    {
        m_lines.append(line);
        return true;
    }

private:
    QStringList& m_lines;
};

} // namespace

int tableSignificantDigits(int setting)
{
    // Example: 0 gives 1 and 20 gives 17; 17 significant digits are enough to give back any double
    // exactly.
    return std::clamp(setting, 1, 17);
}

bool ResultTextOut(RTextLineSink& sink, const RResultHolder& holder, const RMORVCompile& document,
    int significantDigits)
{
    return TextTables(sink, holder, document, significantDigits).write();
}

void ResultTextOut(QStringList& lines, const RResultHolder& holder, const RMORVCompile& document,
    int significantDigits)
{
    // Earlier contents are dropped; the writer's result is not needed, since this sink never stops
    // it.
    lines.clear();
    ListSink sink(lines);
    ResultTextOut(sink, holder, document, significantDigits);
}
