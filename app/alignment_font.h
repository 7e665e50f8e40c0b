// The small bitmap font of the alignment page: capital letters, digits and
// the few signs its text needs, each a 5 x 7 cell glyph with one cell of
// space after it. Plain data; the page scales a cell to whole dots.
#pragma once

#include <cstdint>

constexpr int glyph_columns = 5;   // cells across a glyph
constexpr int glyph_rows = 7;      // cells down a glyph
constexpr int glyph_advance = 6;   // cells from one glyph's left edge to the next

// The rows of a character's glyph, top first; in each, bit 4 is the
// leftmost cell. nullptr for a character the font does not have (a space
// is a glyph with no cell set).
const uint8_t* glyph_of(char c);

// The characters the font has, in table order, for tests.
const char* font_characters();
