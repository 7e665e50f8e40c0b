// The app's preview PNGs against the raster that was printed, for
// preview_test.sh:
//
//   preview_check raster OUT.pwg
//       writes the test page: Letter, 8-bit gray at 180 dpi, black and
//       white only (so the app's threshold is exact), a pattern whose rows
//       all differ in their dot counts and places
//   preview_check compare PAGE.pwg PREVIEW.png
//       reads both (libcups, libpng): the PNG's black pixels must be the
//       raster's black pixels moved as a whole, row by row the same count at
//       the same places. Prints "shift DX DY guide GX GY size W H": where
//       raster (0, 0) landed in the PNG, the column and row of the red
//       guide lines (-1 when there is none), and the PNG's size in pixels.
//       Exit 0 when the dots match, else 1.
#include <cups/raster.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned dpi = 180;
constexpr const char* page_size = "na_letter_8.5x11in";
// Raster pixels: the pattern's corner, inside the sheet's printable area
// (its margins, 45 and 30 pixels at 180 dpi, are not printed).
constexpr unsigned pattern_left = 57, pattern_top = 39;
constexpr unsigned pattern_width = 600, pattern_height = 700;
constexpr unsigned char black = 0, white = 255;  // sgray: 0 is black
constexpr png_byte guide_red[3] = {0xE0, 0x30, 0x30};  // the preview's guide colour

using pixel_set = std::set<std::pair<uint32_t, uint32_t>>;  // (x, y)

// Whether raster pixel (x, y) of the test page is black: a frame whose
// corner is the pattern's, a diagonal, and scattered dots from a fixed
// sequence, so that a lost, doubled or shifted line shows.
bool pattern_dot(unsigned x, unsigned y) {
  if (x < pattern_left || y < pattern_top) return false;
  const unsigned px = x - pattern_left, py = y - pattern_top;
  if (px >= pattern_width || py >= pattern_height) return false;
  if (px == 0 || py == 0 || px == pattern_width - 1 || py == pattern_height - 1) return true;
  if (px == py || px == py / 2 + 100) return true;
  const uint32_t hash = (px * 2654435761u) ^ (py * 40503u + 0x9E3779B9u);
  return (hash >> 7) % 37 == 0;
}

int write_raster(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  if (raster == nullptr ||
      !cupsRasterInitPWGHeader(&header, pwgMediaForPWG(page_size), "sgray_8", dpi, dpi, "one-sided", nullptr) ||
      !cupsRasterWriteHeader2(raster, &header))
    return 1;
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    for (unsigned x = 0; x < header.cupsWidth; ++x) line[x] = pattern_dot(x, y) ? black : white;
    if (cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) == 0) return 1;
  }
  cupsRasterClose(raster);
  close(fd);
  return 0;
}

// The black pixels of the raster's first page.
bool read_raster(const char* path, pixel_set& dots) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  if (raster == nullptr || !cupsRasterReadHeader2(raster, &header) || header.cupsBitsPerPixel != 8) return false;
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == 0) return false;
    for (unsigned x = 0; x < header.cupsWidth; ++x)
      if (line[x] < 128) dots.insert({x, y});
  }
  cupsRasterClose(raster);
  close(fd);
  return true;
}

// The PNG's black pixels, and its red pixels counted by column and row.
struct png_page {
  uint32_t width = 0, height = 0;
  pixel_set dots;
  std::map<uint32_t, uint32_t> red_columns, red_rows;
};

bool read_png(const char* path, png_page& page) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // Whatever the encoding, as 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  page.width = png_get_image_width(png, info);
  page.height = png_get_image_height(png, info);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  for (uint32_t y = 0; y < page.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (uint32_t x = 0; x < page.width; ++x) {
      const png_byte* rgb = &row[3 * x];
      if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) page.dots.insert({x, y});
      if (memcmp(rgb, guide_red, 3) == 0) {
        ++page.red_columns[x];
        ++page.red_rows[y];
      }
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return true;
}

// The guide: the column (or row) that is red over at least half the page.
long guide_of(const std::map<uint32_t, uint32_t>& counts, uint32_t length) {
  for (const auto& count : counts)
    if (count.second * 2 >= length) return count.first;
  return -1;
}

// Dots per row of a set, by row.
std::map<uint32_t, uint32_t> row_counts(const pixel_set& dots) {
  std::map<uint32_t, uint32_t> counts;
  for (const auto& dot : dots) ++counts[dot.second];
  return counts;
}

int compare(const char* raster_path, const char* png_path) {
  pixel_set raster;
  png_page page;
  if (!read_raster(raster_path, raster) || raster.empty()) {
    fprintf(stderr, "%s: not a gray raster with dots\n", raster_path);
    return 1;
  }
  if (!read_png(png_path, page)) {
    fprintf(stderr, "%s: not a PNG\n", png_path);
    return 1;
  }
  if (page.dots.empty()) {
    fprintf(stderr, "%s: no black pixel\n", png_path);
    return 1;
  }
  // Both sets' top left corners (the smallest x and y of any dot).
  uint32_t raster_x = UINT32_MAX, raster_y = UINT32_MAX, png_x = UINT32_MAX, png_y = UINT32_MAX;
  for (const auto& dot : raster) raster_x = std::min(raster_x, dot.first), raster_y = std::min(raster_y, dot.second);
  for (const auto& dot : page.dots) png_x = std::min(png_x, dot.first), png_y = std::min(png_y, dot.second);
  const long dx = long{png_x} - long{raster_x}, dy = long{png_y} - long{raster_y};
  printf("shift %ld %ld guide %ld %ld size %u %u\n", dx, dy, guide_of(page.red_columns, page.height),
         guide_of(page.red_rows, page.width), page.width, page.height);

  // Row by row: the dark-pixel count, then the places.
  pixel_set moved;
  for (const auto& dot : raster)
    moved.insert({static_cast<uint32_t>(dot.first + dx), static_cast<uint32_t>(dot.second + dy)});
  const auto want = row_counts(moved), got = row_counts(page.dots);
  int faults = 0;
  for (uint32_t y = 0; y < page.height && faults < 10; ++y) {
    const uint32_t w = want.count(y) ? want.at(y) : 0, g = got.count(y) ? got.at(y) : 0;
    if (w != g) {
      fprintf(stderr, "PNG row %u: %u black pixels, the raster's line has %u\n", y, g, w);
      ++faults;
    }
  }
  if (faults == 0 && moved != page.dots) {
    fprintf(stderr, "the rows' counts agree but the black pixels are not in the raster's places\n");
    ++faults;
  }
  if (moved.size() != page.dots.size())
    fprintf(stderr, "%zu black pixels in the PNG, %zu dots in the raster\n", page.dots.size(), moved.size());
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "raster") == 0) return write_raster(argv[2]);
  if (argc == 4 && strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  fprintf(stderr, "usage: preview_check raster OUT.pwg | compare PAGE.pwg PREVIEW.png\n");
  return 2;
}
