// dmpr-faults-pages: writes the pages of the app's fault tests (it is never
// installed). One 8-bit gray PWG raster page of blocks or dots in pure black
// and white, so that every threshold gives the same dots, and, if asked, the
// 1-bit CUPS raster the printer should print from it once the app has
// reduced it to a bit-image mode, for dmpr-raster-check.
//
// usage: dmpr-faults-pages --pwg FILE --size WIDTHxHEIGHT --dpi HxV
//                          [--reference FILE --reduce XxY] [--seed N] [--noise]
//                          [--blank-edge LINES]
//
// WIDTHxHEIGHT are pixels and lines. Blocks (the default) are 8 x 8 pixels,
// black with a probability of 0.3; --noise makes every pixel its own block,
// which PackBits cannot shrink: the file is then about as long as its
// pixels, so a byte count in it is a line count. The reference is the page
// reduced by whole factors, a dot where any of the X x Y pixels is black,
// at H/X x V/Y dpi. --blank-edge leaves the first and last LINES lines
// white, as a client leaves the paper's top and bottom margins. Exit status 0, or 1 when a file cannot be written, 2
// for a bad command line.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned sheet_margins_points = 24;  // PageSize beyond the raster's size, in points
constexpr int exit_written = 0;
constexpr int exit_unwritable = 1;
constexpr int exit_usage = 2;
constexpr unsigned block_pixels = 8;  // side of a block without --noise
constexpr double black_share = 0.3;   // blocks that are black
constexpr double points_per_inch = 72.0;

struct page_request {
  const char* pwg_path = nullptr;
  const char* reference_path = nullptr;
  unsigned width = 0, height = 0;  // pixels, lines
  unsigned h_dpi = 0, v_dpi = 0;
  unsigned x_factor = 1, y_factor = 1;
  uint32_t seed = 1;
  bool noise = false;
  unsigned blank_edge = 0;  // white lines at the top and at the bottom
};

// Reads "AxB" into two positive numbers; false when text is not that.
bool parse_pair(const char* text, unsigned* a, unsigned* b) {
  char* end = nullptr;
  const unsigned long first = strtoul(text, &end, 10);
  if (end == text || *end != 'x') return false;
  const char* second_text = end + 1;
  const unsigned long second = strtoul(second_text, &end, 10);
  if (end == second_text || *end != '\0' || first == 0 || second == 0 || first > 100000 || second > 100000)
    return false;
  *a = static_cast<unsigned>(first);
  *b = static_cast<unsigned>(second);
  return true;
}

// The command line; false when it is wrong.
bool parse_request(int argc, char** argv, page_request* request) {
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (strcmp(argv[i], "--noise") == 0) {
      request->noise = true;
    } else if (strcmp(argv[i], "--pwg") == 0 && has_value) {
      request->pwg_path = argv[++i];
    } else if (strcmp(argv[i], "--reference") == 0 && has_value) {
      request->reference_path = argv[++i];
    } else if (strcmp(argv[i], "--size") == 0 && has_value) {
      if (!parse_pair(argv[++i], &request->width, &request->height)) return false;
    } else if (strcmp(argv[i], "--dpi") == 0 && has_value) {
      if (!parse_pair(argv[++i], &request->h_dpi, &request->v_dpi)) return false;
    } else if (strcmp(argv[i], "--reduce") == 0 && has_value) {
      if (!parse_pair(argv[++i], &request->x_factor, &request->y_factor)) return false;
    } else if (strcmp(argv[i], "--blank-edge") == 0 && has_value) {
      request->blank_edge = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
    } else if (strcmp(argv[i], "--seed") == 0 && has_value) {
      request->seed = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
    } else {
      return false;
    }
  }
  return request->pwg_path != nullptr && request->width > 0 && request->h_dpi > 0 &&
         request->h_dpi % request->x_factor == 0 && request->v_dpi % request->y_factor == 0;
}

// The page's black pixels, one byte each (1 black), row by row.
std::vector<unsigned char> draw_page(const page_request& request) {
  const unsigned side = request.noise ? 1 : block_pixels;
  const unsigned columns = (request.width + side - 1) / side;
  const unsigned rows = (request.height + side - 1) / side;
  std::mt19937 generator(request.seed);
  std::bernoulli_distribution black(black_share);
  std::vector<unsigned char> blocks(static_cast<size_t>(columns) * rows);
  for (unsigned char& block : blocks) block = black(generator) ? 1 : 0;
  std::vector<unsigned char> pixels(static_cast<size_t>(request.width) * request.height);
  for (unsigned y = request.blank_edge; y + request.blank_edge < request.height; ++y)
    for (unsigned x = 0; x < request.width; ++x)
      pixels[static_cast<size_t>(y) * request.width + x] = blocks[static_cast<size_t>(y / side) * columns + x / side];
  return pixels;
}

// A header for a page of width x height at h x v dpi, bits per pixel in
// colour space space.
cups_page_header2_t page_header(unsigned width, unsigned height, unsigned h_dpi, unsigned v_dpi, unsigned bits,
                                cups_cspace_t space) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  strncpy(header.MediaClass, "PwgRaster", sizeof header.MediaClass - 1);
  header.HWResolution[0] = h_dpi;
  header.HWResolution[1] = v_dpi;
  // The page stands for the printable area, not a whole sheet: its PageSize
  // is larger than the raster, so the app prints all of it from the
  // printable corner (a raster the size of its sheet loses its margins).
  header.PageSize[0] = static_cast<unsigned>(width * points_per_inch / h_dpi + 0.5) + sheet_margins_points;
  header.PageSize[1] = static_cast<unsigned>(height * points_per_inch / v_dpi + 0.5) + sheet_margins_points;
  header.cupsPageSize[0] = static_cast<float>(header.PageSize[0]);
  header.cupsPageSize[1] = static_cast<float>(header.PageSize[1]);
  header.NumCopies = 1;
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBitsPerColor = bits;
  header.cupsBitsPerPixel = bits;
  header.cupsBytesPerLine = (width * bits + 7) / 8;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = space;
  header.cupsNumColors = 1;
  header.cupsInteger[0] = 1;  // PWG TotalPageCount
  return header;
}

// Writes one page of lines with libcups. Returns exit_written or
// exit_unwritable.
int write_page(const char* path, cups_mode_t mode, cups_page_header2_t header,
               const std::vector<std::vector<unsigned char>>& lines) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(path);
    return exit_unwritable;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  bool ok = raster != nullptr && cupsRasterWriteHeader2(raster, &header);
  for (size_t y = 0; ok && y < lines.size(); ++y)
    ok = cupsRasterWritePixels(raster, const_cast<unsigned char*>(lines[y].data()), header.cupsBytesPerLine) ==
         header.cupsBytesPerLine;
  if (raster != nullptr) cupsRasterClose(raster);
  if (close(fd) != 0) ok = false;
  if (!ok) fprintf(stderr, "dmpr-faults-pages: %s not written\n", path);
  return ok ? exit_written : exit_unwritable;
}

// The gray page: sGray, 0 black and 255 white.
int write_gray_page(const page_request& request, const std::vector<unsigned char>& pixels) {
  std::vector<std::vector<unsigned char>> lines(request.height, std::vector<unsigned char>(request.width));
  for (unsigned y = 0; y < request.height; ++y)
    for (unsigned x = 0; x < request.width; ++x)
      lines[y][x] = pixels[static_cast<size_t>(y) * request.width + x] != 0 ? 0 : 255;
  return write_page(request.pwg_path, CUPS_RASTER_WRITE_PWG,
                    page_header(request.width, request.height, request.h_dpi, request.v_dpi, 8, CUPS_CSPACE_SW),
                    lines);
}

// The reference: the page reduced by the factors, 1-bit black.
int write_reference_page(const page_request& request, const std::vector<unsigned char>& pixels) {
  const unsigned width = (request.width + request.x_factor - 1) / request.x_factor;
  const unsigned height = (request.height + request.y_factor - 1) / request.y_factor;
  std::vector<std::vector<unsigned char>> lines(height, std::vector<unsigned char>((width + 7) / 8));
  for (unsigned y = 0; y < request.height; ++y)
    for (unsigned x = 0; x < request.width; ++x)
      if (pixels[static_cast<size_t>(y) * request.width + x] != 0) {
        const unsigned dot = x / request.x_factor;
        lines[y / request.y_factor][dot / 8] |= static_cast<unsigned char>(0x80 >> (dot % 8));
      }
  return write_page(request.reference_path, CUPS_RASTER_WRITE,
                    page_header(width, height, request.h_dpi / request.x_factor, request.v_dpi / request.y_factor, 1,
                                CUPS_CSPACE_K),
                    lines);
}

}  // namespace

int main(int argc, char** argv) {
  page_request request;
  if (!parse_request(argc, argv, &request)) {
    fputs("usage: dmpr-faults-pages --pwg FILE --size WIDTHxHEIGHT --dpi HxV\n"
          "                         [--reference FILE --reduce XxY] [--seed N] [--noise]\n"
          "                         [--blank-edge LINES]\n",
          stderr);
    return exit_usage;
  }
  const std::vector<unsigned char> pixels = draw_page(request);
  int result = write_gray_page(request, pixels);
  if (result == exit_written && request.reference_path != nullptr) result = write_reference_page(request, pixels);
  return result;
}
