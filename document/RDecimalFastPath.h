#pragma once
// Fast ways for the common numbers of the files: a real written with a handful of digits after
// the point and read back, an integer of a few digits. Each one either gives exactly what the
// general conversion (std::to_chars, std::from_chars) gives, or declines, and the caller then
// takes the general conversion. Plain C++ and header only, for the engine as for the document.
//
// The general conversions work for every double, and their cost is that of the worst case
// (several hundred instructions a number). A large grid writes and reads millions of numbers
// that lie in the easy range, where one exact integer product or one correctly rounded division
// settles the result.

#include <bit>
#include <cstdint>
#include <cstring>

namespace decimal_fast {

inline constexpr std::uint64_t kPow10[20] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull,
                                             10000000000000000ull,
                                             100000000000000000ull,
                                             1000000000000000000ull,
                                             10000000000000000000ull};

// 5^s for s = 0..27, each below 2^63.
inline constexpr std::uint64_t kPow5[28] = {
    1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
    9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
    152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
    476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
    298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};

// The powers of ten that a double holds exactly.
inline constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Writes the `count` digits of n (below 10^count), leading zeros included.
inline void writeDigits(char* out, std::uint64_t n, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + n % 10);
        n /= 10;
    }
}

// printf's "%.<precision>E" of a finite `value` (with "E", the exponent's sign and at least two
// of its digits), as std::to_chars writes it in scientific form with that precision; 0 when this
// way cannot tell the digits, and nothing is then written. It takes precisions 1 to 16 and
// magnitudes from 10^(precision - 27) up to 10^(precision + 1), zeros of either sign included.
//
// The magnitude m * 2^e2 is scaled by 10^s = 5^s * 2^s with 0 <= s <= 27: m * 5^s is an exact
// 128-bit product, and the power of two a shift whose dropped bits tell the rounding exactly.
// A tie (dropped bits exactly one half) is left to the general way.
inline int writeScientific(char* text, double value, int precision)
{
    if (precision < 1 || precision > 16)
        return 0;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    char* out = text;
    std::uint64_t digits = 0;
    int exponent = 0;
    if (biased == 0 && fraction == 0) {
        // Zero: its digits are zeros and its exponent 0.
    } else {
        if (biased == 0 || biased == 0x7FF)
            return 0; // below the normal range, or not finite
        const std::uint64_t m = fraction | (std::uint64_t(1) << 52);
        const int e2 = biased - 1075;
        // floor(log10(2^(e2 + 52))): the decimal exponent, or one below it.
        int k = ((e2 + 52) * 78913) >> 18;
        const std::uint64_t low = kPow10[precision];
        const std::uint64_t high = kPow10[precision + 1];
        for (int attempt = 0;; ++attempt) {
            const int s = precision - k;
            if (s < 0 || s > 27)
                return 0;
            const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow5[s];
            const int shift = e2 + s;
            std::uint64_t whole = 0;
            bool up = false;
            if (shift >= 0) {
                // Only a magnitude of 2^52 or more; the scale is then below 10^17 / 2^52.
                if (shift > 10 || (scaled >> (64 - shift)) != 0)
                    return 0;
                whole = std::uint64_t(scaled << shift);
            } else {
                const int drop = -shift;
                if (drop >= 116)
                    return 0;
                const unsigned __int128 kept = scaled >> drop;
                if ((kept >> 64) != 0)
                    return 0;
                whole = std::uint64_t(kept);
                const unsigned __int128 one = static_cast<unsigned __int128>(1);
                const unsigned __int128 rest = scaled & ((one << drop) - 1);
                const unsigned __int128 half = one << (drop - 1);
                if (rest == half)
                    return 0;
                up = rest > half;
            }
            if (whole >= high) {
                // The exponent was one too low.
                if (attempt > 0)
                    return 0;
                ++k;
                continue;
            }
            if (whole < low)
                return 0; // cannot be, by the estimate; left to the general way all the same
            digits = whole + (up ? 1 : 0);
            exponent = k;
            if (digits == high) {
                digits = low;
                ++exponent;
            }
            break;
        }
    }
    if (negative)
        *out++ = '-';
    *out++ = char('0' + digits / kPow10[precision]);
    *out++ = '.';
    writeDigits(out, digits % kPow10[precision], precision);
    out += precision;
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) {
        writeDigits(out, std::uint64_t(magnitude), 3);
        out += 3;
    } else {
        writeDigits(out, std::uint64_t(magnitude), 2);
        out += 2;
    }
    return int(out - text);
}

// Whether the 8 bytes of `chunk` are all decimal digits.
inline bool eightDigits(std::uint64_t chunk)
{
    return ((chunk & 0xF0F0F0F0F0F0F0F0ull) | (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4))
           == 0x3333333333333333ull;
}

// The value of 8 digit bytes (in memory order, the first the most significant).
inline std::uint64_t eightDigitValue(std::uint64_t chunk)
{
    chunk -= 0x3030303030303030ull;
    chunk = (chunk * 10) + (chunk >> 8);
    return (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
            + (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
           >> 32;
}

// Takes the digits from p on into `mantissa`, eight at a time where it can; `count` grows by
// their number. False when there are more than 19 digits in all (the mantissa would overflow).
inline bool takeDigits(const char*& p, const char* end, std::uint64_t& mantissa, int& count)
{
    while (end - p >= 8 && count <= 11) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if constexpr (std::endian::native == std::endian::big)
            chunk = __builtin_bswap64(chunk);
        if (!eightDigits(chunk))
            break;
        mantissa = mantissa * 100000000u + eightDigitValue(chunk);
        count += 8;
        p += 8;
    }
    for (; p < end && unsigned(*p - '0') < 10; ++p) {
        if (++count > 19)
            return false;
        mantissa = mantissa * 10 + unsigned(*p - '0');
    }
    return true;
}

// Reads a plain decimal from p on: "-" or nothing, digits, optionally a point and digits,
// optionally E or e, a sign or none and digits; the rest of [p, end) is not looked at. Where
// it ends is returned, with its value in `value`, when one correctly rounded operation gives
// that value exactly: at most 19 digits making an integer up to 2^53, times or divided by a
// power of ten up to 10^22. The value is then what std::from_chars gives for the same text.
// nullptr, and nothing stored, for anything else (a point or an exponent without digits, too
// many digits, a value beyond that range): the general conversion decides on it.
inline const char* scanDecimal(const char* p, const char* end, double& value)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    int count = 0; // digits taken into the mantissa
    int scale = 0; // the power of ten the mantissa stands for
    if (!takeDigits(p, end, mantissa, count) || count == 0)
        return nullptr;
    if (p < end && *p == '.') {
        ++p;
        const int before = count;
        if (!takeDigits(p, end, mantissa, count) || count == before)
            return nullptr;
        scale = before - count;
    }
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        const char* exponentStart = p;
        int exponent = 0;
        for (; p < end && unsigned(*p - '0') < 10; ++p) {
            if (p - exponentStart >= 4)
                return nullptr;
            exponent = exponent * 10 + (*p - '0');
        }
        if (p == exponentStart)
            return nullptr;
        scale += negativeExponent ? -exponent : exponent;
    }
    double v = 0.0;
    if (mantissa != 0) {
        if (mantissa > (std::uint64_t(1) << 53) || scale < -22 || scale > 22)
            return nullptr;
        v = double(mantissa);
        v = scale < 0 ? v / kExactPow10[-scale] : v * kExactPow10[scale];
    }
    value = negative ? -v : v;
    return p;
}

// All of [begin, end) read as scanDecimal reads it; false, and nothing stored, when it is not
// such a decimal or something follows it: the caller converts the text the general way, which
// also decides whether it is a number at all.
inline bool parseDecimal(const char* begin, const char* end, double& value)
{
    double v = 0;
    if (scanDecimal(begin, end, v) != end)
        return false;
    value = v;
    return true;
}

// Reads "-" or nothing and one to nine digits from p on; where they end is returned, with the
// int that std::from_chars gives for them in `value`. nullptr, and nothing stored, for no digit
// or ten or more.
inline const char* scanInt(const char* p, const char* end, int& value)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* first = p;
    int v = 0;
    for (; p < end && unsigned(*p - '0') < 10; ++p) {
        if (p - first == 9)
            return nullptr;
        v = v * 10 + (*p - '0');
    }
    if (p == first)
        return nullptr;
    value = negative ? -v : v;
    return p;
}

// All of [begin, end) read as scanInt reads it; false, and nothing stored, otherwise.
inline bool parseInt(const char* begin, const char* end, int& value)
{
    int v = 0;
    if (scanInt(begin, end, v) != end)
        return false;
    value = v;
    return true;
}

} // namespace decimal_fast
