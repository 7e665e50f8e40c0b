#include "raster_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Where each part of the written stream ends, so cuts land exactly.
struct stream_offsets {
    std::vector<std::size_t> header_start;           // per page: offset of its header
    std::vector<std::size_t> data_start;             // per page: offset after its header
    std::vector<std::vector<std::size_t>> line_end;  // per page: offset after each line
};

// Sink of cupsRasterOpenIO: appends what libcups writes to a string.
ssize_t append_to_string(void* ctx, unsigned char* buffer, size_t length)
{
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(buffer), length);
    return static_cast<ssize_t>(length);
}

// The libcups header for a page, every field the test set taken as is.
cups_page_header2_t make_header(const test_page& page)
{
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    header.HWResolution[0] = page.h_dpi;
    header.HWResolution[1] = page.v_dpi;
    // Page size in points, as a rasterizer would give it for this many dots.
    if (page.h_dpi != 0 && page.v_dpi != 0) {
        header.PageSize[0] = static_cast<unsigned>(page.width * 72ull / page.h_dpi);
        header.PageSize[1] = static_cast<unsigned>(page.height * 72ull / page.v_dpi);
        header.cupsPageSize[0] = static_cast<float>(page.width * 72.0 / page.h_dpi);
        header.cupsPageSize[1] = static_cast<float>(page.height * 72.0 / page.v_dpi);
        header.ImagingBoundingBox[2] = header.PageSize[0];
        header.ImagingBoundingBox[3] = header.PageSize[1];
    }
    header.NumCopies = page.num_copies;
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsRowCount = page.row_count;
    header.cupsColorSpace = static_cast<cups_cspace_t>(page.color_space);
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsBitsPerPixel = page.bits_per_pixel;
    header.cupsBitsPerColor = page.bits_per_pixel;
    header.cupsBytesPerLine = line_length(page);
    header.cupsNumColors = 1;
    if (page.edit_header)
        page.edit_header(header);
    return header;
}

// Writes all pages into out and records the offsets; returns false after
// failing the test when libcups refuses something.
bool write_pages(const std::vector<test_page>& pages, raster_encoding encoding, std::string& out,
                 stream_offsets& offsets)
{
    cups_mode_t mode = encoding == raster_encoding::plain ? CUPS_RASTER_WRITE : CUPS_RASTER_WRITE_COMPRESSED;
    cups_raster_t* raster = cupsRasterOpenIO(append_to_string, &out, mode);
    if (raster == nullptr) {
        ADD_FAILURE() << "cupsRasterOpenIO failed: " << cupsLastErrorString();
        return false;
    }
    bool ok = true;
    for (std::size_t p = 0; p < pages.size() && ok; p++) {
        const test_page& page = pages[p];
        cups_page_header2_t header = make_header(page);
        offsets.header_start.push_back(out.size());
        offsets.line_end.emplace_back();
        if (!cupsRasterWriteHeader2(raster, &header)) {
            ADD_FAILURE() << "cupsRasterWriteHeader2 refused page " << p << ": " << cupsLastErrorString();
            ok = false;
            break;
        }
        offsets.data_start.push_back(out.size());
        // Exactly cupsBytesPerLine bytes per line, cupsHeight lines, whatever
        // the other fields say.
        if (header.cupsBytesPerLine == 0)
            continue;
        for (unsigned y = 0; y < header.cupsHeight; y++) {
            std::string line = page_line(page, y);
            line.resize(header.cupsBytesPerLine, '\0');
            unsigned written = cupsRasterWritePixels(raster, reinterpret_cast<unsigned char*>(&line[0]),
                                                     header.cupsBytesPerLine);
            if (written != header.cupsBytesPerLine) {
                ADD_FAILURE() << "cupsRasterWritePixels failed on page " << p << " line " << y;
                ok = false;
                break;
            }
            offsets.line_end.back().push_back(out.size());
        }
    }
    cupsRasterClose(raster);
    return ok;
}

// The stream length that a cut keeps, or false after failing the test.
bool cut_length(const stream_cut& cut, const std::string& stream, const stream_offsets& offsets,
                raster_encoding encoding, std::size_t& length)
{
    switch (cut.kind) {
    case stream_cut::none:
        length = stream.size();
        return true;
    case stream_cut::after_bytes:
        length = cut.byte_count;
        break;
    case stream_cut::inside_header:
        if (cut.page_index >= offsets.header_start.size()) {
            ADD_FAILURE() << "cut inside header of page " << cut.page_index << ", but the stream has "
                          << offsets.header_start.size() << " pages";
            return false;
        }
        if (cut.byte_count >= sizeof(cups_page_header_t)) {
            ADD_FAILURE() << "cut inside header keeps " << cut.byte_count << " bytes of a "
                          << sizeof(cups_page_header_t) << "-byte header";
            return false;
        }
        length = offsets.header_start[cut.page_index] + cut.byte_count;
        break;
    case stream_cut::after_lines: {
        if (encoding != raster_encoding::plain) {
            ADD_FAILURE() << "a cut after lines needs the plain encoding";
            return false;
        }
        if (cut.page_index >= offsets.data_start.size()) {
            ADD_FAILURE() << "cut in page " << cut.page_index << ", but the stream has "
                          << offsets.data_start.size() << " pages";
            return false;
        }
        const std::vector<std::size_t>& ends = offsets.line_end[cut.page_index];
        bool past_page = cut.line_count > ends.size() || (cut.line_count == ends.size() && cut.byte_count > 0);
        if (past_page) {
            ADD_FAILURE() << "cut after line " << cut.line_count << " (+" << cut.byte_count
                          << " bytes) of page " << cut.page_index << ", which has " << ends.size() << " lines";
            return false;
        }
        std::size_t line_start = cut.line_count == 0 ? offsets.data_start[cut.page_index] : ends[cut.line_count - 1];
        length = line_start + cut.byte_count;
        break;
    }
    }
    if (length > stream.size()) {
        ADD_FAILURE() << "cut keeps " << length << " bytes of a " << stream.size() << "-byte stream";
        return false;
    }
    return true;
}

} // namespace

// Makes a blank page of the given size.
test_page blank_page(unsigned width, unsigned height, unsigned h_dpi, unsigned v_dpi, unsigned row_count)
{
    test_page page;
    page.width = width;
    page.height = height;
    page.h_dpi = h_dpi;
    page.v_dpi = v_dpi;
    page.row_count = row_count;
    return page;
}

// Adds dots to a copy of a page.
test_page with_dots(test_page page, const std::vector<std::pair<unsigned, unsigned>>& dots)
{
    for (const std::pair<unsigned, unsigned>& dot : dots)
        set_dot(page, dot.first, dot.second);
    return page;
}

// Makes a page from text art.
test_page art_page(const std::vector<std::string>& rows, unsigned h_dpi, unsigned v_dpi, unsigned row_count)
{
    std::size_t width = 0;
    for (const std::string& row : rows)
        width = std::max(width, row.size());
    test_page page = blank_page(static_cast<unsigned>(width), static_cast<unsigned>(rows.size()), h_dpi, v_dpi,
                                row_count);
    draw_art(page, 0, 0, rows);
    return page;
}

// Makes a page of random dots.
test_page random_page(unsigned width, unsigned height, std::uint32_t seed, double density, unsigned h_dpi,
                      unsigned v_dpi, unsigned row_count)
{
    test_page page = blank_page(width, height, h_dpi, v_dpi, row_count);
    set_random_dots(page, seed, density);
    return page;
}

// Bytes per picture row at 1 bit per dot.
unsigned picture_stride(const test_page& page)
{
    return (page.width + 7) / 8;
}

// The line length written to the header and per line.
unsigned line_length(const test_page& page)
{
    if (page.bytes_per_line != 0)
        return page.bytes_per_line;
    return static_cast<unsigned>((static_cast<unsigned long long>(page.width) * page.bits_per_pixel + 7) / 8);
}

// Sets one dot, sizing the picture on first use.
void set_dot(test_page& page, unsigned x, unsigned y)
{
    if (x >= page.width || y >= page.height) {
        ADD_FAILURE() << "dot (" << x << ", " << y << ") lies outside the " << page.width << " x "
                      << page.height << " page";
        return;
    }
    std::size_t size = static_cast<std::size_t>(picture_stride(page)) * page.height;
    if (page.dots.size() < size)
        page.dots.resize(size, 0);
    page.dots[static_cast<std::size_t>(y) * picture_stride(page) + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

// Fills a rectangle of dots.
void fill_rect(test_page& page, unsigned x, unsigned y, unsigned rect_width, unsigned rect_height)
{
    for (unsigned dy = 0; dy < rect_height; dy++)
        for (unsigned dx = 0; dx < rect_width; dx++)
            set_dot(page, x + dx, y + dy);
}

// Fills one whole raster line.
void fill_row(test_page& page, unsigned y)
{
    fill_rect(page, 0, y, page.width, 1);
}

// Sets dots at random with a reproducible generator.
void set_random_dots(test_page& page, std::uint32_t seed, double density)
{
    // mt19937 is fully specified, so the picture is the same everywhere.
    std::mt19937 generator(seed);
    const std::uint32_t threshold = static_cast<std::uint32_t>(std::clamp(density, 0.0, 1.0) * 4294967295.0);
    for (unsigned y = 0; y < page.height; y++)
        for (unsigned x = 0; x < page.width; x++)
            if (static_cast<std::uint32_t>(generator()) < threshold)
                set_dot(page, x, y);
}

// Draws text art, '#' for a dot.
void draw_art(test_page& page, unsigned x, unsigned y, const std::vector<std::string>& rows)
{
    for (std::size_t r = 0; r < rows.size(); r++)
        for (std::size_t c = 0; c < rows[r].size(); c++)
            if (rows[r][c] == '#')
                set_dot(page, x + static_cast<unsigned>(c), y + static_cast<unsigned>(r));
}

// Reads one dot of the picture.
bool get_dot(const test_page& page, unsigned x, unsigned y)
{
    if (x >= page.width || y >= page.height)
        return false;
    std::size_t at = static_cast<std::size_t>(y) * picture_stride(page) + x / 8;
    return at < page.dots.size() && (page.dots[at] & (0x80 >> (x % 8))) != 0;
}

// One raster line as it goes into the stream.
std::string page_line(const test_page& page, unsigned y)
{
    std::string line(line_length(page), '\0');
    std::size_t stride = picture_stride(page);
    std::size_t start = static_cast<std::size_t>(y) * stride;
    if (y < page.height && start < page.dots.size()) {
        std::size_t count = std::min({stride, line.size(), page.dots.size() - start});
        std::memcpy(&line[0], &page.dots[start], count);
    }
    return line;
}

// The cut records: see raster_writer.h for what each keeps.
stream_cut no_cut()
{
    return stream_cut();
}

stream_cut cut_after_bytes(std::size_t byte_count)
{
    stream_cut cut;
    cut.kind = stream_cut::after_bytes;
    cut.byte_count = byte_count;
    return cut;
}

stream_cut cut_after_lines(std::size_t page_index, unsigned line_count, std::size_t partial_bytes)
{
    stream_cut cut;
    cut.kind = stream_cut::after_lines;
    cut.page_index = page_index;
    cut.line_count = line_count;
    cut.byte_count = partial_bytes;
    return cut;
}

stream_cut cut_inside_header(std::size_t page_index, std::size_t header_bytes)
{
    stream_cut cut;
    cut.kind = stream_cut::inside_header;
    cut.page_index = page_index;
    cut.byte_count = header_bytes;
    return cut;
}

// Writes the pages with libcups and cuts the result where the test asked.
std::string raster_stream(const std::vector<test_page>& pages, const stream_cut& cut, raster_encoding encoding)
{
    std::string stream;
    stream_offsets offsets;
    if (!write_pages(pages, encoding, stream, offsets))
        return stream;
    std::size_t length = stream.size();
    if (cut_length(cut, stream, offsets, encoding, length))
        stream.resize(length);
    return stream;
}

// Saves a raster stream as a file for the filter's file argument.
int write_raster_file(const std::string& path, const std::vector<test_page>& pages, const stream_cut& cut,
                      raster_encoding encoding)
{
    std::string stream = raster_stream(pages, cut, encoding);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot create raster file " << path;
        return -1;
    }
    bool ok = std::fwrite(stream.data(), 1, stream.size(), file) == stream.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        ADD_FAILURE() << "cannot write raster file " << path;
        return -1;
    }
    return 0;
}
