// Skin bitmaps decoded for GDI: PNG files written here row by row with each of the five filters,
// in each colour type the decoder takes, come back as the pixels they were made from; damaged or
// unsupported files are refused; a BMP comes back upright.
#include "platform/win32/ui/SkinImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>

using platform::ui::gdi::DecodePng;
using platform::ui::gdi::DecodeSkinImage;

namespace
{
// Appends v big-endian, as PNG stores every length, size and CRC.
void Put32(std::string& out, uint32_t v)
{
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Writes one PNG chunk: the body's length, then type and body, then a CRC-32 computed over type
// and body together but not over the length.
void Chunk(std::string& out, const char* type, const std::string& body)
{
    Put32(out, static_cast<uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    Put32(out, ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
}

// PNG's predictors: 1 takes the left byte, 2 the one above, 3 their floored mean, and 4 Paeth,
// which picks whichever of left, up and upper-left is nearest to left + up - upLeft, ties going to
// left, then up. Example: left 10, up 20, upLeft 15 gives p 15 and distances 5, 5, 0, so Paeth
// returns upLeft.
int Predict(int filter, int left, int up, int upLeft)
{
    switch (filter)
    {
    case 1:
        return left;
    case 2:
        return up;
    case 3:
        return (left + up) / 2;
    case 4:
    {
        const int p = left + up - upLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
        return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
    }
    default:
        return 0;
    }
}

// The image Encode writes; the defaults give a 3-pixel-wide, 8-bit truecolour, non-interlaced
// image whose height is rows.size().
struct sPng
{
    int width = 3;
    int depth = 8;
    int colourType = 2;
    int interlace = 0;
    std::string palette, transparency;
    std::vector<std::string> rows; // raw samples, filtered with row index % 5
};

std::string Encode(const sPng& png)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, png.width);
    Put32(header, static_cast<uint32_t>(png.rows.size()));
    header += {static_cast<char>(png.depth), static_cast<char>(png.colourType), 0, 0,
               static_cast<char>(png.interlace)};
    Chunk(out, "IHDR", header);
    if (!png.palette.empty()) Chunk(out, "PLTE", png.palette);
    if (!png.transparency.empty()) Chunk(out, "tRNS", png.transparency);
    // Samples per pixel for each colour type; at depth 8 this is also the byte distance to the
    // same channel of the pixel on the left: truecolour 3, truecolour with alpha 4, grey with
    // alpha 2, grey and palette 1.
    const int channels = png.colourType == 2 ? 3 : png.colourType == 6 ? 4 : png.colourType == 4 ? 2 : 1;
    std::string raw;
    for (size_t y = 0; y < png.rows.size(); ++y)
    {
        // Cycling the filter by row means the five rows of each test image use each filter once.
        const int filter = static_cast<int>(y % 5);
        raw.push_back(static_cast<char>(filter));
        const std::string& row = png.rows[y];
        for (size_t i = 0; i < row.size(); ++i)
        {
            auto at = [&](int dy, size_t index) -> int
            {
                // Above the first row every byte counts as 0, and the first pixel of a row has 0
                // for left and upper-left.
                if (dy < 0 && y == 0) return 0;
                return static_cast<unsigned char>(png.rows[y + dy][index]);
            };
            const int left = i >= size_t(channels) ? at(0, i - channels) : 0;
            const int up = at(-1, i);
            const int upLeft = i >= size_t(channels) ? at(-1, i - channels) : 0;
            // Stores the difference from the prediction modulo 256 through the char cast; a
            // decoder adds the same prediction back.
            raw.push_back(
                static_cast<char>(static_cast<unsigned char>(row[i]) - Predict(filter, left, up, upLeft)));
        }
    }
    // One zlib stream of all filtered rows, made in a buffer of compressBound size and trimmed to
    // what compress wrote.
    std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf size = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    // Split over two data chunks: a decoder must join them.
    Chunk(out, "IDAT", packed.substr(0, packed.size() / 2));
    Chunk(out, "IDAT", packed.substr(packed.size() / 2));
    Chunk(out, "IEND", "");
    return out;
}

// Five rows of three RGB pixels whose values make every filter's predictor matter.
std::vector<std::string> RgbRows()
{
    // Byte (x, y, c) is (71y + 113x + 37c + 29xy) mod 256, so pixel 1 of row 1 starts at 71 + 113
    // + 29 = 213.
    std::vector<std::string> rows;
    for (int y = 0; y < 5; ++y)
    {
        std::string row;
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                row.push_back(static_cast<char>((y * 71 + x * 113 + c * 37 + x * y * 29) & 0xFF));
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST(SkinImage, PngOfEveryColourTypeAndFilterDecodes)
{
    const std::vector<std::string> rgb = RgbRows();
    auto rgbPixel = [&](int x, int y)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb[y].data() + x * 3);
        // Expected pixels are 0xAARRGGBB; an RGB pixel is opaque, so pixel (0,0), bytes 0, 37, 74,
        // gives 0xFF00254A.
        return 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };

    sPng colour;
    colour.rows = rgb;

    sPng alpha;
    alpha.colourType = 6;
    for (int y = 0; y < 5; ++y)
    {
        std::string row;
        for (int x = 0; x < 3; ++x)
            row += rgb[y].substr(x * 3, 3) + static_cast<char>(x * 100 + y);
        alpha.rows.push_back(row);
    }

    sPng grey;
    grey.colourType = 0;
    sPng greyAlpha;
    greyAlpha.colourType = 4;
    sPng palette;
    palette.colourType = 3;
    palette.palette = std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9);
    palette.transparency = std::string("\xFF\x7F", 2); // the third entry stays opaque
    for (int y = 0; y < 5; ++y)
    {
        grey.rows.push_back({char(y * 50), char(y * 50 + 1), char(255 - y)});
        greyAlpha.rows.push_back({char(y * 50), char(0x80), char(y), char(0xFF), char(7), char(y * 3)});
        // Row y holds indices y, y+1 and y+2 modulo 3, so pixel x uses entry (x + y) mod 3.
        palette.rows.push_back({char(y % 3), char((y + 1) % 3), char((y + 2) % 3)});
    }
    // The palette as 0xAARRGGBB: alpha comes from the two tRNS entries, and the entry tRNS leaves
    // out gets 0xFF.
    const uint32_t entries[3] = {0xFF102030u, 0x7F405060u, 0xFF708090u};

    const struct
    {
        const char* name;
        const sPng& png;
        std::function<uint32_t(int x, int y)> expected;
    } cases[] = {
        {"rgb", colour, rgbPixel},
        {"rgba", alpha,
         [&](int x, int y) { return (rgbPixel(x, y) & 0xFFFFFFu) | (uint32_t(x * 100 + y) << 24); }},
        {"grey", grey,
         [&](int x, int y)
         { return 0xFF000000u | uint32_t(static_cast<unsigned char>(grey.rows[y][x])) * 0x010101u; }},
        {"grey+alpha", greyAlpha,
         [&](int x, int y)
         {
             const auto* p = reinterpret_cast<const unsigned char*>(greyAlpha.rows[y].data() + x * 2);
             return (uint32_t(p[1]) << 24) | uint32_t(p[0]) * 0x010101u;
         }},
        {"palette", palette, [&](int x, int y) { return entries[(x + y) % 3]; }},
    };
    for (const auto& c : cases)
    {
        const std::string file = Encode(c.png);
        const auto image = DecodePng(file.data(), file.size());
        ASSERT_TRUE(image) << c.name;
        ASSERT_EQ(image->width, 3) << c.name;
        ASSERT_EQ(image->height, 5) << c.name;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image->At(x, y), c.expected(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(SkinImage, DamagedOrUnsupportedPngIsRefused)
{
    sPng good;
    good.rows = RgbRows();
    const std::string file = Encode(good);
    ASSERT_TRUE(DecodePng(file.data(), file.size()));

    std::string badCrc = file;
    // Skips the 8-byte signature and the chunk's length and type to reach the last byte of the
    // big-endian width, turning 3 into 2 while the stored IHDR CRC still covers 3.
    badCrc[8 + 8 + 3] ^= 0x01; // the header's width
    sPng sixteen = good;
    sixteen.depth = 16;
    sPng interlaced = good;
    interlaced.interlace = 1;
    sPng paletteless = good;
    paletteless.colourType = 3;
    // Colour type 3 with no PLTE chunk, every index 0.
    paletteless.rows.assign(5, std::string(3, '\0'));
    std::string truncatedData = Encode(good);
    // The last 20 bytes are the 12-byte IEND plus the second IDAT's CRC and its last four data
    // bytes.
    truncatedData.resize(truncatedData.size() - 20);

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad checksum", badCrc},           {"16 bits per sample", Encode(sixteen)},
        {"interlaced", Encode(interlaced)}, {"palette type without palette", Encode(paletteless)},
        {"cut short", truncatedData},       {"not a PNG", std::string("GIF89a\0\0\0\0\0\0\0\0", 14)},
        {"empty", std::string()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size())) << c.name;
}

TEST(SkinImage, BmpComesBackUpright)
{
    // 2 x 2, 24 bits, rows stored bottom first and padded to four bytes.
    std::string bmp("BM", 2);
    auto put16 = [&](uint16_t v) { bmp.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
    // File size 70: a 14-byte file header, a 40-byte info header and 16 bytes of pixels.
    put32(14 + 40 + 16);
    put32(0);
    // Pixel data begins right after both headers, at byte 54.
    put32(14 + 40);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    // Image size 16: each row of two 3-byte pixels is 6 bytes, padded to 8.
    put32(16);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // Bottom row: blue, green; top row: red, white (bytes are B, G, R).
    bmp += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    bmp += std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8);
    const auto image = DecodeSkinImage(std::vector<char>(bmp.begin(), bmp.end()));
    ASSERT_TRUE(image);
    // At(0, 0) is the top-left pixel, red in 0xAARRGGBB.
    EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image->At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image->At(0, 1), 0xFF0000FFu);
    EXPECT_EQ(image->At(1, 1), 0xFF00FF00u);
}
