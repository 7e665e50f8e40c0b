// dmpr-app-make-raster: a program of the app's printing tests (never
// installed). Writes an exact synthetic PWG raster (or Apple raster, as
// CUPS sends to driverless printers), 8-bit gray, for a job: every pixel is
// fully dark or fully light (0 or 255), so that the app's threshold is exact
// and the dots can be checked one by one; or, with --levels, the same
// picture in every gray level: a dark pixel anywhere from darkness 128 (the
// threshold) to 255, a light one from 0 to 127.
//
// usage: dmpr-app-make-raster --dpi HxV --size WIDTHxLENGTH [--type sgray_8|black_8]
//                             [--pages N] [--seed S] [--pixels WxH] [--format pwg|urf]
//                             [--levels] OUT
//
// --size is the media in hundredths of a millimetre (the raster covers the
// whole sheet, as PAPPL's clients send it); --pixels sets cupsWidth and
// cupsHeight in place of the sheet's, e.g. an odd width that a reduction
// does not divide. Each page has a frame on its outermost pixels (the first
// and last column and line), a few solid blocks and seeded random dots.
// Exit status 0, or 2 with a message.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned random_dots_per_thousand = 40;  // the page's dot density besides frame and blocks

struct raster_request {
  unsigned h_dpi = 0, v_dpi = 0;
  int width_hmm = 0, length_hmm = 0;
  std::string type = "sgray_8";
  unsigned pages = 1;
  uint32_t seed = 1;
  unsigned pixels_wide = 0, pixels_high = 0;  // 0: the sheet's
  std::string format = "pwg";                 // pwg: PWG raster; urf: Apple raster
  bool levels = false;                        // every gray level, not only 0 and 255
  std::string out;
};

// A small fixed generator: the same seed gives the same pages everywhere.
uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Reads the command line; false on a wrong one.
bool parse_arguments(int argc, char** argv, raster_request& request) {
  int i = 1;
  for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--levels") {
      request.levels = true;
      --i;
      continue;
    }
    const char* value = argv[i + 1];
    bool ok = true;
    if (flag == "--dpi") ok = sscanf(value, "%ux%u", &request.h_dpi, &request.v_dpi) == 2;
    else if (flag == "--size") ok = sscanf(value, "%dx%d", &request.width_hmm, &request.length_hmm) == 2;
    else if (flag == "--type") request.type = value;
    else if (flag == "--pages") ok = sscanf(value, "%u", &request.pages) == 1;
    else if (flag == "--seed") ok = sscanf(value, "%u", &request.seed) == 1;
    else if (flag == "--pixels") ok = sscanf(value, "%ux%u", &request.pixels_wide, &request.pixels_high) == 2;
    else if (flag == "--format") request.format = value;
    else ok = false;
    if (!ok) return false;
  }
  if (argc - i != 1) return false;
  request.out = argv[i];
  return request.h_dpi > 0 && request.v_dpi > 0 && request.width_hmm > 0 && request.length_hmm > 0 &&
         request.pages > 0 && request.seed != 0 && (request.type == "sgray_8" || request.type == "black_8") &&
         (request.format == "pwg" || (request.format == "urf" && request.type == "sgray_8"));
}

// Draws one page: true marks a dark pixel.
std::vector<bool> draw_page(unsigned width, unsigned height, uint32_t& state) {
  std::vector<bool> dark(static_cast<size_t>(width) * height, false);
  auto set = [&](unsigned x, unsigned y) { dark[static_cast<size_t>(y) * width + x] = true; };
  for (unsigned x = 0; x < width; ++x) {
    set(x, 0);
    set(x, height - 1);
  }
  for (unsigned y = 0; y < height; ++y) {
    set(0, y);
    set(width - 1, y);
  }
  for (int block = 0; block < 6; ++block) {
    const unsigned bw = 1 + next_random(state) % (width / 8 + 1);
    const unsigned bh = 1 + next_random(state) % (height / 16 + 1);
    const unsigned bx = next_random(state) % width;
    const unsigned by = next_random(state) % height;
    for (unsigned y = by; y < by + bh && y < height; ++y)
      for (unsigned x = bx; x < bx + bw && x < width; ++x) set(x, y);
  }
  for (size_t i = 0; i < dark.size(); ++i)
    if (next_random(state) % 1000 < random_dots_per_thousand) dark[i] = true;
  return dark;
}

// Writes the raster; returns 0, or 2 with a message.
int write_raster(const raster_request& request) {
  pwg_media_t* media = pwgMediaForSize(request.width_hmm, request.length_hmm);
  cups_page_header2_t header;
  if (media == nullptr || !cupsRasterInitPWGHeader(&header, media, request.type.c_str(), static_cast<int>(request.h_dpi),
                                                   static_cast<int>(request.v_dpi), "one-sided", nullptr)) {
    fprintf(stderr, "dmpr-app-make-raster: no PWG header for that media and type: %s\n", cupsLastErrorString());
    return 2;
  }
  if (request.pixels_wide != 0) {
    header.cupsWidth = request.pixels_wide;
    header.cupsHeight = request.pixels_high;
    header.cupsBytesPerLine = request.pixels_wide;
  }
  const bool black_is_high = request.type == "black_8";

  const int fd = open(request.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(request.out.c_str());
    return 2;
  }
  cups_raster_t* raster =
      cupsRasterOpen(fd, request.format == "urf" ? CUPS_RASTER_WRITE_APPLE : CUPS_RASTER_WRITE_PWG);
  bool ok = raster != nullptr;
  uint32_t state = request.seed;
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (unsigned page = 0; page < request.pages && ok; ++page) {
    const std::vector<bool> dark = draw_page(header.cupsWidth, header.cupsHeight, state);
    ok = cupsRasterWriteHeader2(raster, &header) != 0;
    for (unsigned y = 0; y < header.cupsHeight && ok; ++y) {
      for (unsigned x = 0; x < header.cupsWidth; ++x) {
        const bool is_dark = dark[static_cast<size_t>(y) * header.cupsWidth + x];
        const unsigned step = request.levels ? next_random(state) % 128 : 127;
        const unsigned darkness = is_dark ? 128 + step : 127 - step;  // 255 or 0 without --levels
        line[x] = static_cast<unsigned char>(black_is_high ? darkness : 255 - darkness);
      }
      ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  if (close(fd) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "dmpr-app-make-raster: %s could not be written\n", request.out.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  raster_request request;
  if (!parse_arguments(argc, argv, request)) {
    fputs("usage: dmpr-app-make-raster --dpi HxV --size WIDTHxLENGTH [--type sgray_8|black_8]\n"
          "                            [--pages N] [--seed S] [--pixels WxH] [--format pwg|urf]\n"
          "                            [--levels] OUT\n",
          stderr);
    return 2;
  }
  return write_raster(request);
}
