#include "gray_dots.h"
#include <cstdlib>
#include <cstring>
int begin_gray_dots(gray_dots* d, const gray_page& p, uint32_t xf, uint32_t yf, dot_method m) {
  *d = gray_dots{};
  if (xf == 0 || yf == 0 || p.width == 0 || p.height == 0 || p.bytes_per_line < p.width) return 22;
  d->page = p; d->x_factor = xf; d->y_factor = yf; d->method = m;
  d->out_width = (p.width + xf - 1) / xf; d->out_height = (p.height + yf - 1) / yf;
  d->out_line = static_cast<unsigned char*>(calloc((d->out_width + 7) / 8, 1));
  return d->out_line ? 0 : 12;
}
const unsigned char* add_gray_line(gray_dots* d, const unsigned char* g) {
  if (d->out_line == nullptr || d->lines_in >= d->page.height) return nullptr;
  const uint32_t y = d->lines_in++;
  if (y % d->y_factor == 0) memset(d->out_line, 0, (d->out_width + 7) / 8);
  for (uint32_t x = 0; x < d->page.width; ++x) {
    const int dark = d->page.black_is_high ? g[x] : 255 - g[x];
    const int limit = d->method == DOTS_DITHER ? static_cast<int>(((x % 4) * 4 + (y % 4)) * 16) : 127;
    if (dark > limit) d->out_line[x / d->x_factor / 8] |= static_cast<unsigned char>(0x80 >> (x / d->x_factor % 8));
  }
  if (d->lines_in % d->y_factor == 0 || d->lines_in == d->page.height) {
    return d->out_line;
  }
  return nullptr;
}
void end_gray_dots(gray_dots* d) { free(d->out_line); d->out_line = nullptr; }
