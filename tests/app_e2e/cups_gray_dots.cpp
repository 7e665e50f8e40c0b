// dmpr-app-cups-dots: a program of the app's CUPS test only (never
// installed). It turns the 8-bit gray pages a client sent the app (PWG or
// Apple raster, or a CUPS raster) into the 1-bit pages the printer should
// print at a bit-image mode's resolution, for dmpr-raster-check to hold the
// app's stream against: a page of the whole sheet loses the form's margins
// (the printer starts at the printable area); a pixel is a dot where it is at least half dark,
// and a printed dot stands for a whole cell of pixels (the raster's
// resolution over the mode's, across and down), printed where any pixel of
// the cell is a dot. This is the app's rule, written out plainly here so
// that the test does not take it from the app's code.
//
// usage: dmpr-app-cups-dots --mode HxV GRAY-RASTER DOTS-RASTER
//
// Exit status 0 when the dots are written; 2 when the raster cannot be read,
// is not 8-bit gray, does not reduce to HxV by whole factors, or the
// arguments are wrong.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int dots_written = 0;
constexpr int dots_trouble = 2;
constexpr unsigned half_dark = 128;  // darkness 0 (white) to 255 (black): a dot from here on

// The darkness of a gray sample: 255 is black in device black (K), 0 in
// sGray and W.
unsigned darkness(unsigned char sample, bool black_is_high) { return black_is_high ? sample : 255u - sample; }

// The margins of every form the app offers, in hundredths of a millimetre
// (1/4 in left and right, 1/6 in top and bottom), in pixels at dpi.
unsigned margin_pixels(unsigned hundredths_mm, unsigned dpi) { return (hundredths_mm * dpi + 1270) / 2540; }
constexpr unsigned margin_left_right_hmm = 635;
constexpr unsigned margin_top_bottom_hmm = 423;

// The part of a page the printer prints: a page of the whole sheet (its size
// is its PageSize at its resolution, as clients send it) without the
// form's margins; any other page whole.
struct printed_part {
  unsigned left, top, width, height;
};

printed_part printed_part_of(const cups_page_header2_t& header) {
  auto sheet_pixels = [](unsigned points, unsigned dpi) { return (points * dpi + 36) / 72; };
  auto near = [](unsigned a, unsigned b) { return a + 1 >= b && b + 1 >= a; };
  if (header.PageSize[0] == 0 || !near(header.cupsWidth, sheet_pixels(header.PageSize[0], header.HWResolution[0])) ||
      !near(header.cupsHeight, sheet_pixels(header.PageSize[1], header.HWResolution[1])))
    return {0, 0, header.cupsWidth, header.cupsHeight};
  const unsigned left = margin_pixels(margin_left_right_hmm, header.HWResolution[0]);
  const unsigned top = margin_pixels(margin_top_bottom_hmm, header.HWResolution[1]);
  return {left, top, header.cupsWidth - 2 * left, header.cupsHeight - 2 * top};
}

// The header of a 1-bit black page at the mode's resolution for a gray
// page of in's size.
cups_page_header2_t dots_header(const cups_page_header2_t& in, unsigned h_dpi, unsigned v_dpi, unsigned width,
                                unsigned height) {
  cups_page_header2_t out;
  memset(&out, 0, sizeof out);
  out.HWResolution[0] = h_dpi;
  out.HWResolution[1] = v_dpi;
  out.PageSize[0] = in.PageSize[0];
  out.PageSize[1] = in.PageSize[1];
  out.cupsWidth = width;
  out.cupsHeight = height;
  out.cupsBitsPerColor = 1;
  out.cupsBitsPerPixel = 1;
  out.cupsBytesPerLine = (width + 7) / 8;
  out.cupsColorOrder = CUPS_ORDER_CHUNKED;
  out.cupsColorSpace = CUPS_CSPACE_K;
  out.cupsNumColors = 1;
  return out;
}

// Reads one gray page and writes its dots. Returns dots_written or
// dots_trouble with a message.
int convert_page(cups_raster_t* in, const cups_page_header2_t& header, unsigned h_dpi, unsigned v_dpi,
                 cups_raster_t* out, unsigned page) {
  bool black_is_high = false;
  if (header.cupsColorSpace == CUPS_CSPACE_K)
    black_is_high = true;
  else if (header.cupsColorSpace != CUPS_CSPACE_SW && header.cupsColorSpace != CUPS_CSPACE_W) {
    fprintf(stderr, "page %u: colour space %u is not gray\n", page, header.cupsColorSpace);
    return dots_trouble;
  }
  if (header.cupsBitsPerPixel != 8 || header.HWResolution[0] % h_dpi != 0 || header.HWResolution[1] % v_dpi != 0) {
    fprintf(stderr, "page %u: %u bits per pixel at %ux%u dpi is not 8-bit gray reducing to %ux%u\n", page,
            header.cupsBitsPerPixel, header.HWResolution[0], header.HWResolution[1], h_dpi, v_dpi);
    return dots_trouble;
  }
  const unsigned x_factor = header.HWResolution[0] / h_dpi;
  const unsigned y_factor = header.HWResolution[1] / v_dpi;
  const printed_part part = printed_part_of(header);
  const unsigned width = (part.width + x_factor - 1) / x_factor;
  const unsigned height = (part.height + y_factor - 1) / y_factor;
  cups_page_header2_t dots = dots_header(header, h_dpi, v_dpi, width, height);
  if (!cupsRasterWriteHeader2(out, &dots)) return dots_trouble;

  // Every line is read; those of the printed part become dots.
  std::vector<unsigned char> gray(header.cupsBytesPerLine);
  std::vector<std::vector<unsigned char>> lines(height, std::vector<unsigned char>(dots.cupsBytesPerLine, 0));
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    if (cupsRasterReadPixels(in, gray.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
      fprintf(stderr, "page %u ends at line %u of %u\n", page, y, header.cupsHeight);
      return dots_trouble;
    }
    if (y < part.top || y - part.top >= part.height) continue;
    std::vector<unsigned char>& line = lines[(y - part.top) / y_factor];
    for (unsigned x = 0; x < part.width; ++x)
      if (darkness(gray[part.left + x], black_is_high) >= half_dark) line[x / x_factor / 8] |= 0x80 >> (x / x_factor % 8);
  }
  for (std::vector<unsigned char>& line : lines)
    if (cupsRasterWritePixels(out, line.data(), dots.cupsBytesPerLine) != dots.cupsBytesPerLine) return dots_trouble;
  return dots_written;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned h_dpi = 0, v_dpi = 0;
  if (argc != 5 || strcmp(argv[1], "--mode") != 0 || sscanf(argv[2], "%ux%u", &h_dpi, &v_dpi) != 2 || h_dpi == 0 ||
      v_dpi == 0) {
    fputs("usage: dmpr-app-cups-dots --mode HxV GRAY-RASTER DOTS-RASTER\n", stderr);
    return dots_trouble;
  }
  const int in_fd = open(argv[3], O_RDONLY);
  const int out_fd = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0) {
    perror(in_fd < 0 ? argv[3] : argv[4]);
    return dots_trouble;
  }
  cups_raster_t* in = cupsRasterOpen(in_fd, CUPS_RASTER_READ);
  cups_raster_t* out = cupsRasterOpen(out_fd, CUPS_RASTER_WRITE);
  int result = in != nullptr && out != nullptr ? dots_written : dots_trouble;
  cups_page_header2_t header;
  unsigned pages = 0;
  while (result == dots_written && cupsRasterReadHeader2(in, &header))
    result = convert_page(in, header, h_dpi, v_dpi, out, ++pages);
  if (result == dots_written && pages == 0) {
    fprintf(stderr, "%s: no raster pages\n", argv[3]);
    result = dots_trouble;
  }
  if (in != nullptr) cupsRasterClose(in);
  if (out != nullptr) cupsRasterClose(out);
  close(in_fd);
  close(out_fd);
  return result;
}
