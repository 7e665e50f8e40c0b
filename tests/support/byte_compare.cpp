#include "byte_compare.h"

#include <algorithm>
#include <cstdio>

#include "output/little_endian.h"

namespace {

// Bytes shown before and after the first difference.
const std::size_t window_before_bytes = 16;
const std::size_t window_after_bytes = 16;

// One side's window, prefixed with its start offset; a marker [..] sits on
// the byte at offset `at` (absent when that side ends before it).
std::string window(const std::string& data, std::size_t start, std::size_t at)
{
    std::string text;
    char cell[32];
    std::snprintf(cell, sizeof cell, "@%zu:", start);
    text += cell;
    std::size_t end = std::min(data.size(), at + window_after_bytes);
    for (std::size_t i = start; i < end; i++) {
        unsigned value = static_cast<unsigned char>(data[i]);
        std::snprintf(cell, sizeof cell, i == at ? " [%02X]" : " %02X", value);
        text += cell;
    }
    if (at >= data.size())
        text += " [end]";
    else if (end < data.size())
        text += " ...";
    return text;
}

} // namespace

// Builds a byte string from a list of values, failing on values that are not bytes.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    out.reserve(values.size());
    for (int value : values) {
        if (value < 0 || value > 0xFF)
            ADD_FAILURE() << "bytes(): " << value << " is not a byte value";
        out += static_cast<char>(value & 0xFF);
    }
    return out;
}

// Encodes a 16-bit printer parameter, low byte first.
std::string le16(unsigned value)
{
    if (value > 0xFFFF)
        ADD_FAILURE() << "le16(): " << value << " does not fit in 16 bits";
    unsigned char out[2];
    put_le16(out, value);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Builds count zero bytes.
std::string zeros(std::size_t count)
{
    return std::string(count, '\0');
}

// Concatenates count copies of piece.
std::string repeat(const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; i++)
        out += piece;
    return out;
}

// Counts needle in haystack, each occurrence after the last one's end.
std::size_t count_of(const std::string& haystack, const std::string& needle)
{
    std::size_t count = 0;
    if (needle.empty())
        return 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        count++;
    return count;
}

// Spells every byte as hex for messages.
std::string hex(const std::string& data)
{
    std::string text;
    text.reserve(data.size() * 3);
    char cell[4];
    for (std::size_t i = 0; i < data.size(); i++) {
        std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X",
                      static_cast<unsigned>(static_cast<unsigned char>(data[i])));
        text += cell;
    }
    return text;
}

// Compares two streams and, on a difference, reports where and what.
::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();

    std::size_t common = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < common && expected[at] == actual[at])
        at++;
    std::size_t start = at > window_before_bytes ? at - window_before_bytes : 0;

    return ::testing::AssertionFailure()
           << "byte streams differ at offset " << at << " (expected " << expected.size()
           << " bytes, actual " << actual.size() << " bytes)\n"
           << "  expected " << window(expected, start, at) << "\n"
           << "  actual   " << window(actual, start, at);
}
