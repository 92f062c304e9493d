#pragma once
// Drawing the window model with GDI into a 32-bit DIB section on the window thread: skin bitmaps
// decoded once and kept, copied unscaled from their top-left corner and clipped to their control
// (blended by their alpha, as the system's own blending DLL is not one every Windows is sure to
// load); image buttons by state, image progress bars, labels with DrawTextW and the skin's check box.
#include "platform/ui/DrawnBackend.h"
#include "platform/ui/Window.h"
#include "platform/win32/Win32.h"
#include "platform/win32/ui/SkinImage.h"

#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace platform::ui::gdi
{

// A window-sized back buffer: GDI draws text into it through dc, the rest is written to pixels.
class CCanvas
{
public:
    ~CCanvas();
    // Keeps the buffer when the size is unchanged; false when GDI cannot make one.
    bool Resize(int width, int height);
    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t* Row(int y) { return m_bits + static_cast<size_t>(y) * m_width; }
    void Fill(const sRect& rect, uint32_t rgb);

private:
    void Release();
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// Skin bitmaps by module and resource id, decoded on first use.
class CImageCache
{
public:
    // Null when the module lacks a decodable bitmap of that id.
    const sPixels* Get(const resource::CResourceModule* module, int id);
    void Clear() { m_images.clear(); }

private:
    std::map<std::pair<const resource::CResourceModule*, int>, std::optional<sPixels>> m_images;
};

// Fonts by face, size and weight; shared by the window thread and MeasureText's callers.
class CFontCache
{
public:
    ~CFontCache();
    HFONT Get(const sTextStyle& style);

private:
    std::mutex m_lock;
    std::map<std::tuple<std::wstring, int, bool>, HFONT> m_fonts;
};

// Copies the image to (x, y), clipped to width and height and to the canvas.
void PaintImage(CCanvas& canvas, const sPixels* image, int x, int y, int width, int height);
// The message box's background: left frame at the left edge, right frame flush with the right edge,
// the middle frame stretched into the gap between them.
void PaintFrame(CCanvas& canvas, const sPixels* left, const sPixels* middle, const sPixels* right);
// Draws controls for PaintControl with the skin's bitmaps from one module.
class CControlPainter : public IControlPainter
{
public:
    CControlPainter(CCanvas& canvas, CImageCache& images, CFontCache& fonts,
                    const resource::CResourceModule* module)
        : m_canvas(canvas), m_images(images), m_fonts(fonts), m_module(module)
    {
    }

    void Image(int id, int x, int y, int width, int height) override;
    void Text(const sControl& control) override;
    void CheckBox(const sControl& control, bool pressPreview) override;
    void FocusMark(const sRect& rect, uint32_t colour) override;
    int TextWidth(const sControl& control) override;

private:
    CCanvas& m_canvas;
    CImageCache& m_images;
    CFontCache& m_fonts;
    const resource::CResourceModule* m_module;
};

// The size the text needs in the style, wrapped at width when width > 0. Any thread.
sSize MeasureText(CFontCache& fonts, const sTextStyle& style, std::wstring_view text, int width);

} // namespace platform::ui::gdi
