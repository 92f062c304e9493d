/*
 * Decodes a skin bitmap resource into top-down 32-bit ARGB pixels. Data starting with "BM" goes to
 * DecodeBmp, which lets GDI convert it through a 32-bit DIB section and then makes every pixel
 * opaque; everything else goes to DecodePng. DecodePng walks the chunks, checking each CRC, and
 * accepts only 8-bit, non-interlaced images of five colour types. It inflates the joined IDAT data
 * with zlib, undoes the row filters and expands each pixel to ARGB, taking palette alpha from
 * tRNS. Each failed check returns nullopt, never a partial image.
 */
#include "platform/win32/ui/SkinImage.h"

#include "platform/resource/BitmapSize.h"
#include "platform/win32/Win32.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace platform::ui::gdi
{

namespace
{
uint32_t BigEndian32(const unsigned char* p)
{
    // Reads a most-significant-byte-first value: bytes 00 00 01 02 give 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Returns whichever of left (a), up (b) and up-left (c) is nearest to a + b - c, ties going to a,
// then b. With a=10, b=20, c=15, p is 15 and c is returned.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; rows are stride bytes after their filter byte.
bool Unfilter(std::vector<unsigned char>& data, int height, size_t stride, int bytesPerPixel)
{
    // The row above the first is all zeros, so that row's up and up-left bytes are 0.
    std::vector<unsigned char> previous(stride, 0);
    for (int y = 0; y < height; ++y)
    {
        // Each row in data is one filter byte followed by stride bytes.
        unsigned char* row = &data[y * (stride + 1)];
        const int filter = row[0];
        unsigned char* cur = row + 1;
        for (size_t i = 0; i < stride; ++i)
        {
            // Bytes within the first pixel have no left neighbour and use 0.
            const int left = i >= size_t(bytesPerPixel) ? cur[i - bytesPerPixel] : 0;
            const int up = previous[i];
            const int upLeft = i >= size_t(bytesPerPixel) ? previous[i - bytesPerPixel] : 0;
            switch (filter)
            {
            case 0:
                break;
            case 1:
                cur[i] = static_cast<unsigned char>(cur[i] + left);
                break;
            case 2:
                cur[i] = static_cast<unsigned char>(cur[i] + up);
                break;
            case 3:
                // The average is taken on ints before the cast, so 200 and 255 average to 227
                // without wrapping.
                cur[i] = static_cast<unsigned char>(cur[i] + (left + up) / 2);
                break;
            case 4:
                cur[i] = static_cast<unsigned char>(cur[i] + Paeth(left, up, upLeft));
                break;
            // An unknown filter type fails the whole image.
            default:
                return false;
            }
        }
        // The decoded row becomes the up row for the next one.
        std::memcpy(previous.data(), cur, stride);
    }
    return true;
}

// ReadBitmapSize supplies width and height; the pixel offset is the little-endian field at byte 10
// of the file header. The info block after the 14-byte file header is passed to GDI unchanged.
std::optional<sPixels> DecodeBmp(const std::vector<char>& bytes)
{
    // The file header (14 bytes) is followed by the info block GDI takes as it is.
    if (bytes.size() < 14 + sizeof(BITMAPINFOHEADER)) return std::nullopt;
    int width = 0, height = 0;
    if (!resource::ReadBitmapSize(bytes.data(), bytes.size(), width, height)) return std::nullopt;
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    // Pixel data must start inside the buffer.
    if (offset >= bytes.size()) return std::nullopt;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes.data() + 14);

    BITMAPINFO target{};
    target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    target.bmiHeader.biWidth = width;
    // Negative height makes the target top-down, matching sPixels row order.
    target.bmiHeader.biHeight = -height;
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 32;
    target.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP dib = ::CreateDIBSection(dc, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::optional<sPixels> result;
    if (dc && dib && bits)
    {
        HGDIOBJ old = ::SelectObject(dc, dib);
        // GDI converts whatever bit depth and palette the source header describes into the 32-bit
        // target; a count of rows above 0 is taken as success.
        const int rows = ::SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, bytes.data() + offset,
                                             info, DIB_RGB_COLORS);
        ::GdiFlush();
        // The copy is made only after GdiFlush, so the converted pixels are already in bits.
        if (rows > 0)
        {
            sPixels pixels;
            pixels.width = width;
            pixels.height = height;
            pixels.argb.assign(static_cast<const uint32_t*>(bits),
                               static_cast<const uint32_t*>(bits) + size_t(width) * height);
            // A BMP has no alpha: the fourth byte is whatever the copy left there.
            for (uint32_t& p : pixels.argb)
                p |= 0xFF000000u;
            result = std::move(pixels);
        }
        ::SelectObject(dc, old);
    }
    // Reached on success and failure alike, freeing whatever was created.
    if (dib) ::DeleteObject(dib);
    if (dc) ::DeleteDC(dc);
    return result;
}
} // namespace

std::optional<sPixels> DecodePng(const char* bytes, size_t size)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return std::nullopt;
    size_t at = 8;
    uint32_t width = 0, height = 0;
    int colourType = -1;
    bool sawHeader = false, sawEnd = false;
    std::vector<unsigned char> compressed;
    std::vector<uint32_t> palette;
    while (!sawEnd)
    {
        // Each chunk carries 12 bytes besides its body: length, type and CRC.
        if (size - at < 12) return std::nullopt;
        const uint32_t length = BigEndian32(p + at);
        // Compared as a subtraction, so a huge length cannot overflow the bounds check.
        if (length > size - at - 12) return std::nullopt;
        const unsigned char* type = p + at + 4;
        const unsigned char* body = p + at + 8;
        const uint32_t crc = BigEndian32(body + length);
        // The CRC covers the type and the body, length + 4 bytes, starting from zlib's initial
        // value.
        if (::crc32(::crc32(0, nullptr, 0), type, length + 4) != crc) return std::nullopt;
        if (std::memcmp(type, "IHDR", 4) == 0)
        {
            // The header must be exactly 13 bytes and appear once.
            if (length != 13 || sawHeader) return std::nullopt;
            width = BigEndian32(body);
            height = BigEndian32(body + 4);
            const int depth = body[8];
            colourType = body[9];
            // Compression and filter method 0 are the only ones there are; interlaced files are
            // not written by any skin tool we know of.
            if (depth != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return std::nullopt;
            // Only grey, RGB, palette, grey with alpha and RGBA are accepted.
            if (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 4 && colourType != 6)
                return std::nullopt;
            // Each side must be between 1 and resource::kMaxBitmapSide.
            if (width < 1 || height < 1 || width > uint32_t(resource::kMaxBitmapSide) ||
                height > uint32_t(resource::kMaxBitmapSide))
                return std::nullopt;
            sawHeader = true;
        }
        else if (!sawHeader)
            return std::nullopt;
        else if (std::memcmp(type, "PLTE", 4) == 0)
        {
            // Up to 256 opaque entries; a later PLTE replaces an earlier one.
            if (length % 3 != 0 || length / 3 > 256) return std::nullopt;
            palette.clear();
            for (uint32_t i = 0; i < length; i += 3)
                palette.push_back(0xFF000000u | (uint32_t(body[i]) << 16) | (uint32_t(body[i + 1]) << 8) |
                                  body[i + 2]);
        }
        else if (std::memcmp(type, "tRNS", 4) == 0 && colourType == 3)
        {
            // Alpha is applied only to entries already in the palette; extra alpha bytes are
            // ignored, and tRNS in non-palette images is skipped.
            for (uint32_t i = 0; i < length && i < palette.size(); ++i)
                palette[i] = (palette[i] & 0x00FFFFFFu) | (uint32_t(body[i]) << 24);
        }
        else if (std::memcmp(type, "IDAT", 4) == 0)
            compressed.insert(compressed.end(), body, body + length);
        else if (std::memcmp(type, "IEND", 4) == 0)
            sawEnd = true;
        // Chunks of any other type are skipped after their CRC check.
        at += size_t(length) + 12;
    }
    // The image needs a header and some image data, and a palette image needs its palette.
    if (!sawHeader || compressed.empty() || (colourType == 3 && palette.empty())) return std::nullopt;

    const int channels = colourType == 0   ? 1
                         : colourType == 2 ? 3
                         : colourType == 3 ? 1
                         : colourType == 4 ? 2
                                           : 4;
    // One byte per channel at depth 8; data adds a filter byte per row, so a 10x2 RGBA image needs
    // (40 + 1) * 2 = 82 bytes.
    const size_t stride = size_t(width) * channels;
    std::vector<unsigned char> data((stride + 1) * height);
    uLongf produced = static_cast<uLongf>(data.size());
    // Inflation must yield exactly that many bytes, no fewer.
    if (::uncompress(data.data(), &produced, compressed.data(), static_cast<uLong>(compressed.size())) !=
            Z_OK ||
        produced != data.size())
        return std::nullopt;
    if (!Unfilter(data, int(height), stride, channels)) return std::nullopt;

    sPixels pixels;
    pixels.width = int(width);
    pixels.height = int(height);
    pixels.argb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Skips the row's filter byte.
        const unsigned char* s = &data[y * (stride + 1) + 1];
        uint32_t* d = &pixels.argb[size_t(y) * width];
        for (uint32_t x = 0; x < width; ++x, s += channels)
        {
            switch (colourType)
            {
            case 0:
                // Multiplying by 0x010101 copies grey into R, G and B: 0x40 gives 0x404040.
                d[x] = 0xFF000000u | (uint32_t(s[0]) * 0x010101u);
                break;
            case 2:
                d[x] = 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
                break;
            case 3:
                // An index past the palette fails the whole image.
                if (s[0] >= palette.size()) return std::nullopt;
                d[x] = palette[s[0]];
                break;
            case 4:
                d[x] = (uint32_t(s[1]) << 24) | (uint32_t(s[0]) * 0x010101u);
                break;
            default:
                d[x] = (uint32_t(s[3]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
                break;
            }
        }
    }
    return pixels;
}

std::optional<sPixels> DecodeSkinImage(const std::vector<char>& bytes)
{
    // Anything not starting with "BM" is tried as PNG, which rejects data without the PNG
    // signature.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
    return DecodePng(bytes.data(), bytes.size());
}

} // namespace platform::ui::gdi
