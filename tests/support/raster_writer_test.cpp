// The raster writer: streams read back with libcups, and cuts where asked.
#include "support/raster_writer.h"

#include "support/filter_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// A stream opens with this sync word, then holds each page's header and lines; the expected
// lengths below are added up from these two sizes.
const std::size_t sync_word_bytes = 4;
const std::size_t header_bytes = sizeof(cups_page_header2_t);

// What libcups reads back from a stream.
struct read_page {
    cups_page_header2_t header;
    std::vector<std::string> lines;  // the lines that could be read
};

struct string_source {
    // Borrowed, so the string must outlive the raster reading it. at is the next unread byte and
    // never passes the string's end, which keeps the subtraction in read_from_string from
    // wrapping.
    const std::string* data;
    std::size_t at;
};

ssize_t read_from_string(void* ctx, unsigned char* buffer, size_t length)
{
    string_source* source = static_cast<string_source*>(ctx);
    // At the end of the string this is 0, which libcups takes as the end of the data.
    std::size_t count = std::min(length, source->data->size() - source->at);
    std::memcpy(buffer, source->data->data() + source->at, count);
    source->at += count;
    return static_cast<ssize_t>(count);
}

// Reads every page header and as many lines of each as the stream holds.
std::vector<read_page> read_back(const std::string& stream)
{
    std::vector<read_page> pages;
    string_source source = {&stream, 0};
    cups_raster_t* raster = cupsRasterOpenIO(read_from_string, &source, CUPS_RASTER_READ);
    if (raster == nullptr)
        return pages;
    read_page page;
    // A header that is cut short fails here, so it adds no page to the result.
    while (cupsRasterReadHeader2(raster, &page.header)) {
        page.lines.clear();
        std::string line(page.header.cupsBytesPerLine, '\0');
        for (unsigned y = 0; y < page.header.cupsHeight; y++) {
            // A line that comes back short is dropped whole. The page is still recorded, with the
            // complete lines before it.
            if (cupsRasterReadPixels(raster, reinterpret_cast<unsigned char*>(&line[0]),
                                     page.header.cupsBytesPerLine) != page.header.cupsBytesPerLine)
                break;
            page.lines.push_back(line);
        }
        pages.push_back(page);
    }
    cupsRasterClose(raster);
    return pages;
}

// Two pages with a bit of everything.
std::vector<test_page> two_pages()
{
    // 20 dots take 3 bytes a line, with 4 bits left over in the last. The two pages differ in
    // size, resolution and row count, and this one's two resolutions differ too, so swapped fields
    // show up.
    test_page first = blank_page(20, 30, 360, 180, 24);
    first.num_copies = 3;
    set_dot(first, 0, 0);
    set_dot(first, 19, 29);
    fill_rect(first, 8, 4, 4, 2);
    fill_row(first, 10);
    draw_art(first, 2, 20, {"#.#", ".#."});
    test_page second = blank_page(64, 16, 60, 60, 8);
    // The fixed seed 7 makes each call give the same pages, which the tests that build the pages
    // more than once rely on.
    set_random_dots(second, 7, 0.3);
    return {first, second};
}

} // namespace

TEST(raster_writer, pages_read_back_with_libcups_field_for_field_and_dot_for_dot)
{
    for (raster_encoding encoding : {raster_encoding::plain, raster_encoding::compressed}) {
        SCOPED_TRACE(encoding == raster_encoding::plain ? "plain" : "compressed");
        std::vector<test_page> pages = two_pages();
        std::vector<read_page> got = read_back(raster_stream(pages, no_cut(), encoding));
        // Fatal, because the loop below indexes got by page; the line count is asserted for the
        // same reason.
        ASSERT_EQ(2u, got.size());
        for (std::size_t p = 0; p < pages.size(); p++) {
            const cups_page_header2_t& header = got[p].header;
            EXPECT_EQ(pages[p].width, header.cupsWidth);
            EXPECT_EQ(pages[p].height, header.cupsHeight);
            EXPECT_EQ(pages[p].h_dpi, header.HWResolution[0]);
            EXPECT_EQ(pages[p].v_dpi, header.HWResolution[1]);
            EXPECT_EQ(pages[p].row_count, header.cupsRowCount);
            EXPECT_EQ(3u, static_cast<unsigned>(header.cupsColorSpace));
            EXPECT_EQ(1u, header.cupsBitsPerPixel);
            EXPECT_EQ(1u, header.cupsBitsPerColor);
            EXPECT_EQ(picture_stride(pages[p]), header.cupsBytesPerLine);
            EXPECT_EQ(pages[p].num_copies, header.NumCopies);
            ASSERT_EQ(pages[p].height, got[p].lines.size());
            for (unsigned y = 0; y < pages[p].height; y++)
                EXPECT_EQ(page_line(pages[p], y), got[p].lines[y]) << "page " << p << " line " << y;
        }
    }
}

TEST(raster_writer, drawing_sets_the_dots_named)
{
    test_page page = blank_page(20, 30);
    set_dot(page, 9, 1);
    // The leftmost dot is the high bit of its byte: column 9 is bit 1 of byte 1, 0x80 >> 1 = 0x40.
    // The explicit length keeps the zero bytes in the string.
    EXPECT_EQ(std::string("\0\x40\0", 3), page_line(page, 1));
    draw_art(page, 0, 3, {"##.", "..#"});
    EXPECT_TRUE(get_dot(page, 0, 3) && get_dot(page, 1, 3) && get_dot(page, 2, 4));
    EXPECT_FALSE(get_dot(page, 2, 3) || get_dot(page, 0, 4));
    fill_row(page, 5);
    // 20 dots fill two bytes and the upper half of the third; the 4 padding bits stay clear.
    EXPECT_EQ(std::string("\xFF\xFF\xF0", 3), page_line(page, 5));

    test_page a = blank_page(100, 100), b = blank_page(100, 100);
    set_random_dots(a, 42, 0.5);
    set_random_dots(b, 42, 0.5);
    EXPECT_EQ(a.dots, b.dots);
    test_page full = blank_page(9, 2);
    set_random_dots(full, 1, 1.0);
    EXPECT_EQ(std::string("\xFF\x80", 2), page_line(full, 1));

    // Columns run from 0 to 19 here, so 20 is the first one outside.
    EXPECT_NONFATAL_FAILURE(set_dot(page, 20, 0), "outside");

    // The middle row is one character short: the longest row sets the width, and the missing cell
    // is blank.
    test_page art = art_page({"#..", ".#", "..#"});
    EXPECT_EQ(3u, art.width);
    EXPECT_EQ(3u, art.height);
    EXPECT_EQ(with_dots(blank_page(3, 3), {{0, 0}, {1, 1}, {2, 2}}).dots, art.dots);
    EXPECT_EQ(a.dots, random_page(100, 100, 42, 0.5).dots);
}

TEST(raster_writer, hostile_header_fields_are_written_as_given)
{
    // A line length that does not match the width, a zero row count and a
    // colour space other than black: written exactly, bytes_per_line bytes
    // per line.
    test_page page = blank_page(16, 3);
    // 16 dots need only 2 bytes, so each line carries 3 further bytes, which are zero.
    page.bytes_per_line = 5;
    page.row_count = 0;
    page.color_space = 1;
    // Changes the header directly; the check on cupsCompression below shows that the edit reaches
    // the stream.
    page.edit_header = [](cups_page_header2_t& header) { header.cupsCompression = 7; };
    fill_row(page, 0);
    std::string stream = raster_stream({page});
    // Fatal, because the copy below reads a whole header from the stream. Three lines of 5 bytes
    // follow it, as the default encoding is plain.
    ASSERT_EQ(sync_word_bytes + header_bytes + 3 * 5, stream.size());

    cups_page_header2_t header;
    std::memcpy(&header, stream.data() + sync_word_bytes, header_bytes);
    EXPECT_EQ(5u, header.cupsBytesPerLine);
    EXPECT_EQ(0u, header.cupsRowCount);
    EXPECT_EQ(1u, static_cast<unsigned>(header.cupsColorSpace));
    EXPECT_EQ(7u, header.cupsCompression);
    EXPECT_EQ(std::string("\xFF\xFF\0\0\0", 5), stream.substr(sync_word_bytes + header_bytes, 5));

    test_page deep = blank_page(10, 1);
    deep.bits_per_pixel = 8;
    // 10 dots at 8 bits each take 10 bytes; at one bit each they would take 2.
    EXPECT_EQ(10u, line_length(deep));
}

TEST(raster_writer, cuts_end_the_stream_where_asked)
{
    std::vector<test_page> pages = two_pages();
    // 30 lines of 3 bytes; the second page has 16 lines of 8.
    std::size_t first_page_bytes = header_bytes + 30 * 3;
    // Pages and lines count from 0. For example, cut_after_lines(1, 4, 3) keeps the first page,
    // the second header, 4 * 8 bytes of whole lines and 3 bytes of the next: libcups reads 2
    // pages, the last with 4 lines. A cut inside the second header leaves just the first page with
    // its 30 lines.
    struct cut_case {
        const char* name;
        stream_cut cut;
        std::size_t length;          // expected stream length
        std::size_t pages_read;      // headers libcups still reads
        std::size_t last_page_lines; // lines of the last page read
    } cases[] = {
        {"no_pages_left_after_sync_word", cut_after_bytes(4), sync_word_bytes, 0, 0},
        {"second_page_after_five_lines", cut_after_lines(1, 5), sync_word_bytes + first_page_bytes + header_bytes + 5 * 8, 2, 5},
        {"second_page_inside_fifth_line", cut_after_lines(1, 4, 3), sync_word_bytes + first_page_bytes + header_bytes + 4 * 8 + 3, 2, 4},
        {"first_page_before_any_line", cut_after_lines(0, 0), sync_word_bytes + header_bytes, 1, 0},
        {"inside_second_header", cut_inside_header(1, 100), sync_word_bytes + first_page_bytes + 100, 1, 30},
        {"right_before_second_header", cut_inside_header(1, 0), sync_word_bytes + first_page_bytes, 1, 30},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stream = raster_stream(pages, c.cut);
        EXPECT_EQ(c.length, stream.size());
        // A cut only shortens the stream: what remains is byte for byte the start of the full one.
        EXPECT_EQ(raster_stream(pages).substr(0, c.length), stream);
        std::vector<read_page> got = read_back(stream);
        ASSERT_EQ(c.pages_read, got.size());
        // The cut after the sync word leaves no page, and back() needs one.
        if (!got.empty()) {
            EXPECT_EQ(c.last_page_lines, got.back().lines.size());
        }
    }
}

TEST(raster_writer, impossible_cuts_fail_the_test)
{
    std::vector<test_page> pages = two_pages();
    EXPECT_NONFATAL_FAILURE(raster_stream(pages, cut_after_lines(2, 0)), "has 2 pages");
    // The second page has 16 lines, so 17 is the first count it cannot supply.
    EXPECT_NONFATAL_FAILURE(raster_stream(pages, cut_after_lines(1, 17)), "which has 16 lines");
    EXPECT_NONFATAL_FAILURE(raster_stream(pages, cut_after_bytes(1u << 20)), "cut keeps");
    // The same page and line exist in plain encoding, so the encoding alone causes this failure.
    EXPECT_NONFATAL_FAILURE(raster_stream(pages, cut_after_lines(0, 1), raster_encoding::compressed),
                            "plain encoding");
}

TEST(raster_writer, an_empty_stream_holds_only_the_sync_word_and_files_match_streams)
{
    EXPECT_EQ(sync_word_bytes, raster_stream({}).size());
    EXPECT_TRUE(read_back(raster_stream({})).empty());

    std::string path = scratch_dir() + "/pages.ras";
    ASSERT_EQ(0, write_raster_file(path, two_pages(), cut_after_lines(0, 2)));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::string content;
    char buffer[4096];
    std::size_t count;
    // Appending by count keeps zero bytes, which header and lines are full of.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, count);
    std::fclose(file);
    EXPECT_EQ(raster_stream(two_pages(), cut_after_lines(0, 2)), content);
}
