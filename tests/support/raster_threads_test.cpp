// Raster files written and read back in two threads at once. Print jobs run
// side by side in one test process each write their raster with the test
// helpers' writer and read it with libcups; neither may keep state that one
// thread's stream could take from the other's. Each thread here writes its
// own pages (its own sizes, resolutions and encoding) to its own file, many
// times over, and must read back exactly those pages, field for field and
// dot for dot. Under ThreadSanitizer (DMPR_TSAN) any unsynchronized access
// the two threads share fails the run as well.
#include "support/filter_runner.h"
#include "support/raster_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int rounds = 8;  // write and read back, per thread

// One thread's work: its pages, how they are stored, and its file.
struct raster_job {
    std::vector<test_page> pages;
    raster_encoding encoding;
    std::string path;
};

// Where the header libcups read differs from the page written, or "".
std::string header_difference(const cups_page_header2_t& header, const test_page& page)
{
    if (header.cupsWidth != page.width || header.cupsHeight != page.height)
        return "size " + std::to_string(header.cupsWidth) + "x" + std::to_string(header.cupsHeight);
    if (header.HWResolution[0] != page.h_dpi || header.HWResolution[1] != page.v_dpi)
        return "resolution " + std::to_string(header.HWResolution[0]) + "x" + std::to_string(header.HWResolution[1]);
    if (header.cupsRowCount != page.row_count)
        return "row count " + std::to_string(header.cupsRowCount);
    if (header.cupsBytesPerLine != line_length(page))
        return "bytes per line " + std::to_string(header.cupsBytesPerLine);
    return "";
}

// Reads the job's file with libcups, as the filter reads its input; returns
// the first difference from the pages written, or "" when there is none.
std::string read_back_difference(const raster_job& job)
{
    int fd = open(job.path.c_str(), O_RDONLY);
    if (fd < 0)
        return "cannot open " + job.path;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (raster == nullptr) {
        close(fd);
        return "libcups does not read " + job.path + " as a raster";
    }
    std::string difference;
    std::size_t p = 0;
    cups_page_header2_t header;
    for (; difference.empty() && cupsRasterReadHeader2(raster, &header) != 0; p++) {
        if (p >= job.pages.size()) {
            difference = "a page more than written";
            break;
        }
        const test_page& page = job.pages[p];
        difference = header_difference(header, page);
        std::string line(header.cupsBytesPerLine, '\0');
        for (unsigned y = 0; difference.empty() && y < header.cupsHeight; y++) {
            unsigned got = cupsRasterReadPixels(raster, reinterpret_cast<unsigned char*>(&line[0]),
                                                header.cupsBytesPerLine);
            if (got != header.cupsBytesPerLine || line != page_line(page, y))
                difference = "line " + std::to_string(y);
        }
        if (!difference.empty())
            difference = "page " + std::to_string(p) + ": " + difference;
    }
    if (difference.empty() && p != job.pages.size())
        difference = std::to_string(p) + " of " + std::to_string(job.pages.size()) + " pages read";
    cupsRasterClose(raster);
    close(fd);
    return difference;
}

// Writes and reads back the job's file, rounds times, once start is given;
// returns the first difference seen, or "".
std::string run_job(const raster_job& job, std::shared_future<void> start)
{
    start.wait();
    for (int round = 0; round < rounds; round++) {
        if (write_raster_file(job.path, job.pages, no_cut(), job.encoding) != 0)
            return "round " + std::to_string(round) + ": the writer failed";
        std::string difference = read_back_difference(job);
        if (!difference.empty())
            return "round " + std::to_string(round) + ": " + difference;
    }
    return "";
}

} // namespace

TEST(raster_threads, two_threads_at_once_each_read_back_their_own_pages)
{
    const std::string dir = scratch_dir();
    // Different sizes, band heights, resolutions and encodings, so a page
    // or a line that crossed over could not pass for the thread's own.
    raster_job jobs[] = {
        {{random_page(640, 96, 1, 0.3), random_page(320, 48, 2, 0.5), random_page(640, 24, 3, 0.1)},
         raster_encoding::plain, dir + "/24_dot_plain.ras"},
        {{random_page(960, 40, 11, 0.3, 120, 60, 8), random_page(480, 64, 12, 0.5, 120, 60, 8)},
         raster_encoding::compressed, dir + "/8_dot_compressed.ras"},
    };
    // Both threads wait for one start, so their rounds overlap as far as the
    // machine lets them; the result does not depend on how far that is.
    std::promise<void> start;
    std::shared_future<void> started = start.get_future().share();
    std::string differences[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; i++)
        threads.emplace_back([&, i] { differences[i] = run_job(jobs[i], started); });
    start.set_value();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ("", differences[0]) << jobs[0].path;
    EXPECT_EQ("", differences[1]) << jobs[1].path;
}
