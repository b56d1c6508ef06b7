#pragma once
// The numbers of a result file (".MVO3") as every reader takes them: Show Result's loader and
// the scan with which a continued run checks the result it appends to. One reading for both,
// so that Show Result never shows a line the scan refuses, and a run never continues a result
// that Show Result refuses.
//
// The items of a line are separated by blanks (spaces and tabs), or by one comma with blanks
// around it. A line must hold exactly the items asked for: an item more (a comma or a blank put
// into a number splits it in two), an empty one (two commas, a comma at the end) or one that is
// no number refuses the whole line. Every other byte, a NUL or another control character, is
// part of its item, which is then no number: no writer writes one, and read as a separator it
// would leave a shortened number that still reads ("2.3E-0" of "2.3E-01").
//
// Plain C++: the engine reads them as well as the result loader.

#include <string_view>
#include <vector>

// A number: an optional sign and a decimal form, finite, nothing around it.
bool readResultNumber(std::string_view text, double& value);
// A whole number in the same way.
bool readResultInteger(std::string_view text, int& value);

// The line holds exactly `count` numbers, stored in values[0 .. count - 1] when `values` is
// not null (a line that is refused may leave some of them stored).
bool readResultValues(std::string_view line, int count, double* values);
// Every number of a line of numbers, as many as it holds.
bool readResultValueList(std::string_view line, std::vector<double>& values);
// A point line: exactly x, y and the point's region code.
bool readResultPoint(std::string_view line, double& x, double& y, int& region);
