// (placeholder until the tuned version lands)
#pragma once
#include <cstdint>
enum dot_method : uint8_t { DOTS_THRESHOLD, DOTS_DITHER };
struct gray_page { uint32_t width, height, bytes_per_line; bool black_is_high; };
struct gray_dots {
  gray_page page; uint32_t x_factor, y_factor, out_width, out_height; dot_method method; uint32_t lines_in;
  unsigned char* out_line;
};
int begin_gray_dots(gray_dots* dots, const gray_page& page, uint32_t x_factor, uint32_t y_factor, dot_method method);
const unsigned char* add_gray_line(gray_dots* dots, const unsigned char* gray);
void end_gray_dots(gray_dots* dots);
