// Writes the benchmark's dense synthetic input: a full US Letter page at
// 360 x 360 dpi in 48-row bands, half of its dots set at random, repeated
// for the number of pages asked. The worst case for the encoder: every band
// is a full-width bit image and the printer stream is as big as the raster.
//
//   dense_page OUTPUT PAGES
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s OUTPUT PAGES\n", argv[0]);
    return 2;
  }
  const int pages = atoi(argv[2]);
  int output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0) {
    perror(argv[1]);
    return 1;
  }
  // The same kind of stream Ghostscript's CUPS device writes: version 3.
  cups_raster_t* raster = cupsRasterOpen(output, CUPS_RASTER_WRITE);

  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  const unsigned dpi = 360;
  header.HWResolution[0] = header.HWResolution[1] = dpi;
  header.PageSize[0] = 612;
  header.PageSize[1] = 792;
  header.cupsPageSize[0] = 612;
  header.cupsPageSize[1] = 792;
  header.cupsWidth = 612 * dpi / 72;   // 3060 dots
  header.cupsHeight = 792 * dpi / 72;  // 3960 lines
  header.cupsBitsPerColor = header.cupsBitsPerPixel = 1;
  header.cupsBytesPerLine = (header.cupsWidth + 7) / 8;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_K;
  header.cupsNumColors = 1;
  header.cupsRowCount = 48;
  header.NumCopies = 1;

  std::mt19937 random(1);
  std::vector<unsigned char> picture(size_t{header.cupsBytesPerLine} * header.cupsHeight);
  for (unsigned char& byte : picture) byte = static_cast<unsigned char>(random());
  for (unsigned y = 0; y < header.cupsHeight; ++y)  // no dots in the padding
    picture[size_t{y} * header.cupsBytesPerLine + header.cupsBytesPerLine - 1] &= 0xF0;

  for (int page = 0; page < pages; ++page) {
    if (!cupsRasterWriteHeader2(raster, &header) ||
        cupsRasterWritePixels(raster, picture.data(), static_cast<unsigned>(picture.size())) != picture.size()) {
      fprintf(stderr, "cannot write the raster\n");
      return 1;
    }
  }
  cupsRasterClose(raster);
  close(output);
  return 0;
}
