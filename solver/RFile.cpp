#include "solver/RFile.h"

#include "document/RDecimalFastPath.h"
#include "document/RScientificText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ios>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c) { return static_cast<unsigned char>(c - 1) < ' '; } // 1 to 32
// Neither a blank, a comma nor a NUL: a character of an unquoted item.
bool isItemChar(char c) { return static_cast<unsigned char>(c) > ' ' && c != ','; }

// Starts the split of `line`, at its first item. The string's terminating NUL, which is
// neither a blank nor part of an item, ends every scan of blanks and of unquoted items here
// without a test of the length at every character.
void startItems(const std::string& line, RItemCursor& c)
{
    std::size_t p = 0;
    while (isBlank(line.data()[p]))
        ++p;
    c.at = p;
    c.emptyLeft = false;
    c.left = p < line.size();
}

// Goes past what follows an item that ends at p: blanks, then a comma and the blanks after it.
void passSeparator(const std::string& line, std::size_t p, RItemCursor& c)
{
    const char* text = line.data();
    const std::size_t n = line.size();
    while (isBlank(text[p]))
        ++p;
    if (p < n && text[p] == ',') {
        if (p + 1 >= n)
            c.emptyLeft = true; // a trailing comma ends with an empty item
        do
            ++p;
        while (isBlank(text[p]));
    } else if (p < n && text[p] == '\0') {
        p = n; // an embedded NUL ends the text
    }
    c.at = p;
    c.left = p < n || c.emptyLeft;
}

// The next item of the line (one must be left). A quoted item is unquoted within the line's
// own storage: what is written never passes what is read, so the text still to be split is
// left as it was.
std::string_view takeItem(std::string& line, RItemCursor& c)
{
    if (c.emptyLeft) {
        c.emptyLeft = false;
        c.left = false;
        return {};
    }
    char* text = line.data();
    const std::size_t n = line.size();
    std::size_t p = c.at;
    std::string_view item;
    if (text[p] == '"') {
        ++p;
        const std::size_t start = p;
        std::size_t w = p;
        while (p < n) {
            if (text[p] == '"') {
                if (p + 1 < n && text[p + 1] == '"') {
                    text[w++] = '"';
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            text[w++] = text[p++];
        }
        item = std::string_view(text + start, w - start);
    } else {
        const std::size_t start = p;
        while (isItemChar(text[p]))
            ++p;
        item = std::string_view(text + start, p - start);
    }
    passSeparator(line, p, c);
    return item;
}

// Reads the next line that holds at least one item into file.lineBuffer and starts its split;
// false at end of file.
bool fillItems(RFile& file, bool forReal)
{
    std::string& line = file.lineBuffer;
    while (ReadRawLine(file, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos)
            line.erase(slash);
        // A Fortran exponent "1.5D+03" reads as "1.5E+03". The number reader takes upper and
        // lower case alike, and no other letter makes a valid number in either case, so only
        // the D is replaced (a pass through the locale's case table cost a library call a byte).
        if (forReal)
            for (const char d : {'D', 'd'})
                for (char* c = line.data(); (c = static_cast<char*>(std::memchr(
                                                 c, d, std::size_t(line.data() + line.size() - c))));)
                    *c++ = 'E';
        startItems(line, file.items);
        if (file.items.left)
            return true;
    }
    return false;
}

// Whether an item is left to read, from the line read last or the next one that has one.
bool itemLeft(RFile& file, bool forReal)
{
    return file.items.left || (file.reader && fillItems(file, forReal));
}

// A number that the fast way reads where the next item begins, and that is that whole item
// (what follows it ends an unquoted item): it is taken and true returned. Anything else is
// left for the general way.
template <typename T, typename Scan>
bool takePlainNumber(RFile& file, T& value, Scan scan)
{
    if (file.items.emptyLeft)
        return false;
    const char* text = file.lineBuffer.data();
    T v{};
    const char* end = scan(text + file.items.at, text + file.lineBuffer.size(), v);
    if (!end || isItemChar(*end))
        return false;
    value = v;
    passSeparator(file.lineBuffer, std::size_t(end - text), file.items);
    return true;
}

} // namespace

void splitCommaTextInPlace(std::string& line, std::vector<std::string_view>& items)
{
    items.clear();
    RItemCursor c;
    startItems(line, c);
    while (c.left)
        items.push_back(takeItem(line, c));
}

std::vector<std::string> splitCommaText(std::string_view line)
{
    std::string copy(line);
    std::vector<std::string_view> views;
    splitCommaTextInPlace(copy, views);
    return std::vector<std::string>(views.begin(), views.end());
}

void StartFile(RFile& file, RFileEncoding encoding, Eio mode, bool append)
{
    EndFile(file);
    file.encoding = encoding;
    file.mode = mode;
    file.lineNumber = 0;
    if (mode == Eio::write) {
        file.made.release();
        auto out = std::make_unique<RFileWriter>();
        if (!out->file.create(file.name, append))
            throw RFileError("cannot open " + file.name + " for writing: " + out->file.errorText());
        file.made.hold(out->file.handle());
        if (encoding == RFileEncoding::utf8 && out->file.startSize() == 0
            && !out->file.write("\xEF\xBB\xBF"))
            throw RFileError("cannot write " + file.name + ": " + out->file.errorText());
        file.writer = std::move(out);
    } else {
        auto in = std::make_unique<std::ifstream>(file.name, std::ios::binary | std::ios::in);
        if (!in->is_open())
            throw RFileError("cannot open " + file.name + " for reading");
        file.reader = std::move(in);
    }
}

RHeldFile::~RHeldFile() { release(); }

void RHeldFile::hold(int fd)
{
    release();
    struct stat st;
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return;
    if (::fstat(held, &st) != 0) {
        ::close(held);
        return;
    }
    fd_ = held;
    identity_ = {true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

void RHeldFile::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    identity_ = {};
}

void EndFile(RFile& file)
{
    if (file.writer) {
        file.writer->file.write(file.writer->pending);
        file.writer.reset(); // closed unchecked: the file's outcome is CloseFile's to tell
    }
    file.reader.reset();
    file.items = {};
}

void DoLineFeed(RFile& file)
{
    file.items = {};
}

bool ReadRawLine(RFile& file, std::string& line)
{
    if (!file.reader || !std::getline(*file.reader, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    ++file.lineNumber;
    return true;
}

bool parseInteger(std::string_view item, int& value)
{
    if (!item.empty() && item.front() == '+')
        item.remove_prefix(1);
    if (item.empty())
        return false;
    // The solver data file's integers by the million are a few digits each.
    if (decimal_fast::parseInt(item.data(), item.data() + item.size(), value))
        return true;
    int v = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v, 10);
    if (ec != std::errc() || ptr != item.data() + item.size())
        return false;
    value = v;
    return true;
}

bool parseReal(std::string_view item, double& value)
{
    if (!item.empty() && item.front() == '+')
        item.remove_prefix(1);
    if (item.empty() || item.front() == '+')
        return false;
    // A plain decimal in the exact range is what from_chars would read, and always finite.
    if (decimal_fast::parseDecimal(item.data(), item.data() + item.size(), value))
        return true;
    double v = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v,
                                     std::chars_format::general);
    if (ptr != item.data() + item.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as 0, as the platform conversion does; overflow is refused below.
        v = std::strtod(std::string(item).c_str(), nullptr);
    } else if (ec != std::errc()) {
        return false;
    }
    // "inf", "nan" and a number beyond the range are no value a run can use: the reader of
    // every run file refuses them as it refuses a word.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The solver data file's millions of numbers are read where they lie in the line; an item in
// any other form is taken as an item and read by parseInteger or parseReal.
int ReadOneInteger(RFile& file, int& value)
{
    if (!itemLeft(file, false))
        return 2;
    if (takePlainNumber(file, value, decimal_fast::scanInt))
        return 0;
    return parseInteger(takeItem(file.lineBuffer, file.items), value) ? 0 : 1;
}

int ReadOneFloat(RFile& file, double& value)
{
    if (!itemLeft(file, true))
        return 2;
    if (takePlainNumber(file, value, decimal_fast::scanDecimal))
        return 0;
    return parseReal(takeItem(file.lineBuffer, file.items), value) ? 0 : 1;
}

int ReadOneMCode(RFile& file, unsigned char& value, int* raw)
{
    int v = 0;
    const int r = ReadOneInteger(file, v);
    if (r != 0)
        return r;
    value = static_cast<unsigned char>(v & 0xFF);
    if (raw)
        *raw = v;
    return 0;
}

namespace {

// Text is handed to the file in pieces of about this size, or when flushed.
constexpr std::size_t kWriterPieceBytes = 8192;

void writePending(RFile& file)
{
    RFileWriter& w = *file.writer;
    const bool written = w.file.write(w.pending);
    w.pending.clear();
    if (!written)
        throw RFileError("cannot write " + file.name + ": " + w.file.errorText());
}

} // namespace

void WriteText(RFile& file, std::string_view text)
{
    if (!file.writer)
        throw RFileError("file not open for writing: " + file.name);
    file.writer->pending.append(text);
    if (file.writer->pending.size() >= kWriterPieceBytes)
        writePending(file);
}

void WriteLine(RFile& file, std::string_view text)
{
    WriteText(file, text);
    WriteText(file, "\r\n");
}

void FlushFile(RFile& file)
{
    if (file.writer)
        writePending(file);
}

void CloseFile(RFile& file)
{
    if (!file.writer)
        throw RFileError("file not open for writing: " + file.name);
    std::unique_ptr<RFileWriter> w = std::move(file.writer);
    file.items = {};
    const bool written = w->file.write(w->pending) && w->file.close();
    if (!written)
        throw RFileError("cannot write " + file.name + ": " + w->file.errorText());
}

void appendE(std::string& out, double value, int width, int precision, bool lowerCase)
{
    // The text goes after room for the blanks of a field of up to kPadded columns, so that a
    // padded field is one append to `out` (a run's files hold millions of such fields).
    constexpr int kPadded = 32;
    char padded[kPadded + 64];
    char* buf = padded + kPadded;
    char* end = buf;
    if (std::isnan(value)) {
        end = std::copy_n(std::signbit(value) ? "-NAN" : "NAN", std::signbit(value) ? 4 : 3, buf);
    } else if (std::isinf(value)) {
        end = std::copy_n(value < 0 ? "-INF" : "INF", value < 0 ? 4 : 3, buf);
    } else {
        end = buf + writeScientificText(buf, value, precision);
    }
    if (lowerCase)
        for (char* c = buf; c < end; ++c)
            *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    const std::ptrdiff_t size = end - buf;
    if (size < width && width - size <= kPadded) {
        const std::ptrdiff_t pad = width - size;
        std::memset(buf - pad, ' ', static_cast<std::size_t>(pad));
        out.append(buf - pad, static_cast<std::size_t>(width));
        return;
    }
    if (size < width)
        out.append(static_cast<std::size_t>(width - size), ' ');
    out.append(buf, static_cast<std::size_t>(size));
}

void appendField22(std::string& out, double value)
{
    const std::size_t start = out.size();
    appendE(out, value, 22, 14);
    if (out.size() - start >= 22 && out[start] != ' ')
        out.insert(start, 1, ' ');
}

void appendInteger(std::string& out, long long value, int width)
{
    // The digits are written after room for the blanks of a narrow field: the whole field is
    // then one append to `out` (a run's files hold millions of such fields).
    constexpr int kPadded = 16;
    if (width > kPadded) {
        char buf[32];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
        (void)ec; // 32 characters hold every long long
        const std::ptrdiff_t size = ptr - buf;
        if (size < width)
            out.append(static_cast<std::size_t>(width - size), ' ');
        out.append(buf, static_cast<std::size_t>(size));
        return;
    }
    char field[kPadded + 24];
    std::memset(field, ' ', kPadded);
    char* const digits = field + kPadded;
    char* const end = std::to_chars(digits, field + sizeof field, value).ptr;
    const char* first = end - digits < width ? end - width : digits;
    out.append(first, static_cast<std::size_t>(end - first));
}

std::string formatE(double value, int width, int precision, bool lowerCase)
{
    std::string s;
    appendE(s, value, width, precision, lowerCase);
    return s;
}

std::string formatField22(double value)
{
    std::string s;
    appendField22(s, value);
    return s;
}

namespace {
// Collected text is handed to the stream in pieces of about this size.
constexpr std::size_t kLineBlockBytes = std::size_t(1) << 20;
} // namespace

void RLineBlock::endLine()
{
    text_ += "\r\n";
    if (text_.size() >= kLineBlockBytes) {
        WriteText(file_, text_);
        text_.clear();
    }
}

void RLineBlock::flush()
{
    if (!text_.empty()) {
        WriteText(file_, text_);
        text_.clear();
    }
    FlushFile(file_);
}
