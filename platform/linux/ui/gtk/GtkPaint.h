#pragma once
// Drawing the window model with Cairo and Pango, on the GTK thread: skin bitmaps decoded once and
// kept, copied unscaled from their top-left corner and clipped to their control; image buttons by
// state, image progress bars, labels and the owner-drawn check box of the skin.
#include "platform/ui/DrawnBackend.h"
#include "platform/ui/Window.h"

#include <cairo.h>

#include <map>
#include <utility>

namespace platform::ui::gtk
{

// Skin bitmaps by module and resource id, decoded on first use.
class CImageCache
{
public:
    ~CImageCache();
    // Null when the module lacks a decodable bitmap of that id.
    cairo_surface_t* Get(const resource::CResourceModule* module, int id);
    void Clear();

private:
    std::map<std::pair<const resource::CResourceModule*, int>, cairo_surface_t*> m_images;
};

// Copies the bitmap to (x, y), clipped to the width and height.
void PaintImage(cairo_t* cr, cairo_surface_t* image, int x, int y, int width, int height);
// The message box's background: left frame at the left edge, right frame flush with the right edge,
// the middle frame stretched into the gap between them.
void PaintFrame(cairo_t* cr, cairo_surface_t* left, cairo_surface_t* middle, cairo_surface_t* right,
                int width, int height);
// Draws controls for PaintControl with the skin's bitmaps from one module.
class CControlPainter : public IControlPainter
{
public:
    CControlPainter(cairo_t* cr, CImageCache& images, const resource::CResourceModule* module)
        : m_cr(cr), m_images(images), m_module(module)
    {
    }

    void Image(int id, int x, int y, int width, int height) override;
    void Text(const sControl& control) override;
    void CheckBox(const sControl& control, bool pressPreview) override;
    void FocusMark(const sRect& rect, uint32_t colour) override;
    int TextWidth(const sControl& control) override;

private:
    cairo_t* m_cr;
    CImageCache& m_images;
    const resource::CResourceModule* m_module;
};

// The size the text needs in the style, wrapped at width when width > 0.
sSize MeasureText(const sTextStyle& style, std::wstring_view text, int width);

} // namespace platform::ui::gtk
