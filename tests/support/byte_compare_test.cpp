// The byte helpers: builders, hex and the mismatch report.
#include "support/byte_compare.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(byte_compare, builders_make_the_bytes_listed)
{
    EXPECT_EQ(std::string("\x1B\x40\x0D", 3), bytes({0x1B, 0x40}) + bytes({0x0D}));
    // 3960 is 0x0F78, so 0x78 comes first.
    EXPECT_EQ(std::string("\x78\x0F", 2), le16(3960));
    EXPECT_EQ(std::string(3, '\0'), zeros(3));
    EXPECT_EQ("ababab", repeat("ab", 3));
    // The zero byte must show as 00: hex() goes by the string's size and does not stop at a NUL.
    EXPECT_EQ("1B 40 00 FF", hex(bytes({0x1B, 0x40, 0x00, 0xFF})));
    EXPECT_EQ("", hex(""));
}

TEST(byte_compare, builders_refuse_values_that_are_no_bytes)
{
    // 0x100 and 0x10000 are the first values past each range. The helpers report through
    // ADD_FAILURE and still return, so the macro can catch that one failure and this test passes.
    EXPECT_NONFATAL_FAILURE(bytes({0x100}), "not a byte value");
    EXPECT_NONFATAL_FAILURE(le16(0x10000), "does not fit in 16 bits");
}

TEST(byte_compare, mismatch_report_names_offset_lengths_and_both_windows)
{
    std::string expected = bytes({0x1B, 0x40, 0x0D, 0x1B, 0x50});
    std::string actual = bytes({0x1B, 0x40, 0x0A, 0x1B, 0x50});
    EXPECT_TRUE(same_bytes(expected, expected));

    ::testing::AssertionResult result = same_bytes(expected, actual);
    ASSERT_FALSE(result);
    std::string message = result.message();
    EXPECT_NE(std::string::npos, message.find("differ at offset 2")) << message;
    EXPECT_NE(std::string::npos, message.find("expected 5 bytes, actual 5 bytes")) << message;
    // Offset 2 is less than 16 bytes in, so the window start is clamped to 0 instead of wrapping
    // below it.
    EXPECT_NE(std::string::npos, message.find("@0: 1B 40 [0D] 1B 50")) << message;
    EXPECT_NE(std::string::npos, message.find("@0: 1B 40 [0A] 1B 50")) << message;
}

TEST(byte_compare, a_stream_that_stops_early_is_reported_at_its_end)
{
    std::string expected = repeat(bytes({0x11}), 40) + bytes({0x0C});
    std::string actual = repeat(bytes({0x11}), 40);
    std::string message = same_bytes(expected, actual).message();
    EXPECT_NE(std::string::npos, message.find("differ at offset 40")) << message;
    // The window starts 16 bytes before the difference.
    EXPECT_NE(std::string::npos, message.find("@24:")) << message;
    EXPECT_NE(std::string::npos, message.find("[0C]")) << message;
    // All 40 bytes of actual match, so its window has no byte to mark at offset 40, where expected
    // marks 0C.
    EXPECT_NE(std::string::npos, message.find("[end]")) << message;
}
