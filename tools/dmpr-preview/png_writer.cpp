#include "dmpr-preview/png_writer.h"

#include <png.h>

#include <cstdio>

namespace {

constexpr int palette_bit_depth = 2;  // four colours, four pixels a byte
constexpr double meters_per_inch = 0.0254;

// The palette, indexed by page_pixel.
const png_color palette[] = {
    {0xFF, 0xFF, 0xFF},  // PIXEL_PAPER
    {0x00, 0x00, 0x00},  // PIXEL_DOT
    {0xCC, 0xDD, 0xEE},  // PIXEL_MARGIN
    {0xE0, 0x30, 0x30},  // PIXEL_GUIDE
};

// Packs one bitmap row into palette_bit_depth-bit pixels, leftmost in the
// high bits.
void pack_row(const uint8_t* pixels, uint32_t width, png_byte* row) {
  const uint32_t per_byte = 8 / palette_bit_depth;
  for (uint32_t x = 0; x < width; x += per_byte) {
    png_byte packed = 0;
    for (uint32_t k = 0; k < per_byte; ++k) {
      uint32_t value = x + k < width ? pixels[x + k] : 0;
      packed = static_cast<png_byte>(packed | (value << (8 - palette_bit_depth * (k + 1))));
    }
    row[x / per_byte] = packed;
  }
}

// The libpng part of the writing; libpng reports its errors by longjmp, so
// nothing here owns a resource that needs a destructor.
int write_png_stream(FILE* file, const page_bitmap& bitmap, png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return -1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, bitmap.width, bitmap.height, palette_bit_depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, sizeof palette / sizeof palette[0]);
  png_set_pHYs(png, info, static_cast<png_uint_32>(bitmap.horizontal_dpi / meters_per_inch + 0.5),
               static_cast<png_uint_32>(bitmap.vertical_dpi / meters_per_inch + 0.5), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (uint32_t y = 0; y < bitmap.height; ++y) {
    pack_row(&bitmap.pixels[static_cast<size_t>(y) * bitmap.width], bitmap.width, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

int write_page_png_to(FILE* file, const page_bitmap& bitmap) {
  if (bitmap.width == 0 || bitmap.height == 0) return -1;
  std::vector<png_byte> row(bitmap.width / (8 / palette_bit_depth) + 1);
  return write_png_stream(file, bitmap, row.data());
}

int write_page_png(const char* path, const page_bitmap& bitmap) {
  if (bitmap.width == 0 || bitmap.height == 0) return -1;
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return -1;
  int result = write_page_png_to(file, bitmap);
  if (fclose(file) != 0) result = -1;
  return result;
}
