/*
 * Checks decodePicture from both sides: valid PNG and JPEG bytes must come back as RGBA of the
 * right size, and damaged, oversized or unrecognised bytes must be refused. Inputs are built in
 * memory by the test helpers, and the refused ones are made by cutting or altering valid pictures
 * or written out by hand. The refusals form a table that a single test walks, so a new bad input
 * needs just a new row.
 */
#include "engine/web.h"
#include "engine/web/test_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Changes the two size caps alone; the other limits keep their defaults, and decodePicture reads
// none of them.
PictureLimits capAt(int width, int height) {
    PictureLimits limits;
    limits.maxWidth = width;
    limits.maxHeight = height;
    return limits;
}

TEST(DecodePicture, PngGivesExactRgbaRowsTopDown) {
    const Bytes png = test::encodePng(5, 3, test::patternImage(5, 3));
    Texture out;
    std::string error;
    ASSERT_TRUE(decodePicture(png, {}, out, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 3);
    // Comparing whole vectors also checks the length, 5 * 3 * 4 = 60 bytes, and unequal sides
    // expose swapped width and height.
    EXPECT_EQ(out.rgba, test::patternImage(5, 3));
}

TEST(DecodePicture, GreyPngIsExpandedToOpaqueRgba) {
    Texture out;
    std::string error;
    ASSERT_TRUE(decodePicture(test::encodeGreyPng(2, 2, 77), {}, out, error)) << error;
    EXPECT_EQ(out.rgba, (Bytes{77, 77, 77, 255, 77, 77, 77, 255, 77, 77, 77, 255, 77, 77, 77, 255}));
}

TEST(DecodePicture, JpegGivesItsSizeAndColour) {
    Texture out;
    std::string error;
    ASSERT_TRUE(decodePicture(test::encodeJpeg(24, 8, 200, 60, 30), {}, out, error)) << error;
    EXPECT_EQ(out.width, 24);
    EXPECT_EQ(out.height, 8);
    ASSERT_EQ(out.rgba.size(), 24u * 8u * 4u);
    // Byte offset of the pixel in column 17, row 5: (5 * 24 + 17) * 4 = 548. Colours get a
    // tolerance of 4 because JPEG is lossy; alpha is not stored in the file, so it must be exactly
    // 255.
    const std::size_t at = (std::size_t(5) * 24 + 17) * 4;
    EXPECT_NEAR(out.rgba[at + 0], 200, 4);
    EXPECT_NEAR(out.rgba[at + 1], 60, 4);
    EXPECT_NEAR(out.rgba[at + 2], 30, 4);
    EXPECT_EQ(out.rgba[at + 3], 255);
}

TEST(DecodePicture, PicturesExactlyAtTheSizeCapDecode) {
    Texture out;
    std::string error;
    // The size check refuses only values greater than the cap, so 16 x 9 under a 16 x 9 cap
    // passes. Each format has its own decoding path, hence both are tried.
    EXPECT_TRUE(decodePicture(test::encodePng(16, 9, test::patternImage(16, 9)), capAt(16, 9), out, error))
        << error;
    EXPECT_TRUE(decodePicture(test::encodeJpeg(16, 9, 1, 2, 3), capAt(16, 9), out, error)) << error;
}

struct BadInput {
    const char* name;
    Bytes bytes;
    PictureLimits limits;
    std::string expected;  // part of the error text
};

std::vector<BadInput> badInputs() {
    const Bytes png = test::encodePng(8, 8, test::patternImage(8, 8));
    const Bytes jpeg = test::encodeJpeg(32, 16, 10, 20, 30);

    Bytes hugePng = png;  // a few bytes claiming a gigantic picture
    test::setPngSize(hugePng, 30000, 30000);
    Bytes widePng = png;
    test::setPngSize(widePng, 5000, 8);
    Bytes zeroPng = png;
    test::setPngSize(zeroPng, 0, 8);
    Bytes flipped = png;  // damage the pixel data, past the header
    // Inverting all eight bits guarantees a changed byte, whatever its value was.
    flipped[png.size() - 20] ^= 0xff;
    // The three leading bytes match the JPEG signature, so the input reaches the JPEG decoder
    // instead of ending as "not a picture".
    Bytes jpegGarbage = {0xff, 0xd8, 0xff};
    jpegGarbage.resize(64, 0x5a);

    // The expected text also shows which step refused the input: "PNG" and "JPEG" prefix decoder
    // errors, while "exceeds" and "empty size" come from checkSize. The small caps are one pixel
    // short on a single side, height 7 for 8 and width 31 for 32, so each side is tested alone.
    return {
        {"empty", {}, {}, "not a picture"},
        {"text", Bytes{'<', 'h', 't', 'm', 'l', '>'}, {}, "not a picture"},
        {"png magic only", Bytes(png.begin(), png.begin() + 8), {}, "PNG"},
        {"png cut in half", Bytes(png.begin(), png.begin() + png.size() / 2), {}, "PNG"},
        {"png damaged data", flipped, {}, "PNG"},
        {"png header over cap", hugePng, {}, "30000 x 30000 exceeds the limit of 4096 x 4096"},
        {"png one side over cap", widePng, {}, "5000 x 8 exceeds"},
        {"png zero width", zeroPng, {}, "PNG"},
        {"png over a small cap", png, capAt(8, 7), "exceeds"},
        {"jpeg over a small cap", jpeg, capAt(31, 16), "32 x 16 exceeds"},
        {"jpeg magic then garbage", jpegGarbage, {}, "JPEG"},
        {"jpeg tables only", Bytes(jpeg.begin(), jpeg.begin() + 20), {}, "empty size"},
    };
}

TEST(DecodePicture, RefusesBadInputWithAReasonAndAnEmptyTexture) {
    for (const BadInput& c : badInputs()) {
        SCOPED_TRACE(c.name);
        Texture out{2, 2, Bytes(16, 9)};  // leftovers from an earlier use must not survive
        // No row expects text found in "stale", so an error left unwritten fails the search below.
        std::string error = "stale";
        EXPECT_FALSE(decodePicture(c.bytes, c.limits, out, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_TRUE(out.rgba.empty());
    }
}

}  // namespace
}  // namespace rd
