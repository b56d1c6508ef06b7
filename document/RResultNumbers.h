#pragma once
// The numbers of a result file (".MVO3") as every reader takes them: Show Result's loader and
// the scan with which a continued run checks the result it appends to. One reading for both,
// so that Show Result never shows a line the scan refuses, and a run never continues a result
// that Show Result refuses.
//
// A real is read only as the run writes it, in a field of 22 columns ("%22.14E": blanks, then
// an optional minus sign, one digit, the point, fourteen digits, "E", the exponent's sign and
// two digits, three from an exponent of 100 on; a value that fills the 22 columns has one
// blank more before it in a value line, so that two fields never touch). A number shortened by
// a lost byte still converts, to another number ("8.95044226164156E-0" is ten times
// "8.95044226164156E-01", "2.0" of "2.00000000000000E-01" ten times 0.2, a lost minus sign
// the opposite value), and it leaves its field short: a field of any other width or form
// refuses its line. A line holds exactly the reals asked for, field after field (one comma may
// stand between two fields) and blanks at its end; an item more, an empty one (two commas, a
// comma at the end) or one that is no number refuses the whole line. Every other byte, a NUL
// or another control character, is part of its field, which is then no number.
//
// Whole numbers (the counts line, the attribute lines, the triangle count, a point's region
// code) are read as numbers, whatever blanks stand around them in a header line: items
// separated by blanks, or by one comma with blanks around it, exactly as many as asked for.
//
// Plain C++: the engine reads them as well as the result loader.

#include <string_view>
#include <vector>

// A real as the run writes it, without the blanks of its field, finite.
bool readResultNumber(std::string_view text, double& value);
// A whole number: an optional sign and decimal digits.
bool readResultInteger(std::string_view text, int& value);

// A time or value line: exactly `count` fields of reals, stored in values[0 .. count - 1] when
// `values` is not null (a line that is refused may leave some of them stored).
bool readResultValues(std::string_view line, int count, double* values);
// Every real of a line of reals, as many as it holds.
bool readResultValueList(std::string_view line, std::vector<double>& values);
// A point line: the fields of x and y, each followed by a comma, and the point's region code.
bool readResultPoint(std::string_view line, double& x, double& y, int& region);
// A line of whole numbers (the counts line, an attribute line, the triangle count): exactly
// `count` of them, stored in values[0 .. count - 1].
bool readResultIntegers(std::string_view line, int count, int* values);
// Every whole number of a line of whole numbers, as many as it holds.
bool readResultIntegerList(std::string_view line, std::vector<int>& values);

// A line of blanks only, or empty. Where a time line is due, both readers pass over it.
bool isBlankResultLine(std::string_view line);
// The first line of a file without the UTF-8 byte-order mark that an editor may put before
// it; any other line as it is.
std::string_view withoutByteOrderMark(std::string_view firstLine);
