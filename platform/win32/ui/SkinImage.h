#pragma once
// Skin bitmaps turned into pixels GDI can copy: the pack holds PNG files (the skin painter writes
// them), which GDI itself cannot read, and BMP files of older skins. The bytes come from a pack a
// player can replace, so every length and size is checked before it is used.
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::ui::gdi
{

// Rows from the top, each pixel 0xAARRGGBB (in memory B, G, R, A: a 32-bit top-down DIB's layout).
struct sPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Non-interlaced PNG of 8 bits per sample (grey, grey with alpha, RGB, RGBA, palette with or without
// transparency); nullopt for anything else or a damaged file.
std::optional<sPixels> DecodePng(const char* bytes, size_t size);
// PNG or BMP by the file's signature (BMP through GDI, which knows all its variants).
std::optional<sPixels> DecodeSkinImage(const std::vector<char>& bytes);

} // namespace platform::ui::gdi
