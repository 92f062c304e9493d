/*
 * Text and bitmaps reach Cairo along two paths that share state only through the cache. MakeLayout
 * turns a control's style into a Pango font at 96 dots per inch and its wide text into UTF-8, and
 * PaintText, PaintCheckBox and MeasureText all build on it, so measured and drawn sizes agree.
 * Bitmaps are read from the resource module, decoded by a gdk-pixbuf loader into ARGB32 surfaces,
 * and owned by CImageCache until Clear or its destruction. CControlPainter forwards each painter
 * call to these functions with its context, cache and module, and the helpers that clip or
 * transform wrap that in cairo_save and cairo_restore.
 */
#include "platform/linux/ui/gtk/GtkPaint.h"

#include "platform/resource/ResourceModule.h"
#include "platform/text/TextCodec.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

namespace platform::ui::gtk
{

namespace
{
// Dots per inch of the skin's coordinates: a point is 96/72 pixels, as on the launcher's home
// platform at its normal setting.
constexpr double kDotsPerInch = 96.0;

void SetColour(cairo_t* cr, uint32_t rgb)
{
    // The colour is 0xRRGGBB: 0x336699 gives red 51/255 = 0.2, green 0.4 and blue 0.6.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

PangoLayout* MakeLayout(cairo_t* cr, const sTextStyle& style, std::wstring_view text)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // At 96 dots per inch a 12-point face is 16 pixels; pango_layout_context_changed makes the
    // layout take the changed resolution.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), kDotsPerInch);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_new();
    const std::string face = text::WideToUtf8(style.face);
    // An empty face falls back to "Sans", and sizes below 1 point are raised to 1, so a zero size
    // still yields a usable font.
    pango_font_description_set_family(font, face.empty() ? "Sans" : face.c_str());
    pango_font_description_set_size(font, std::max(1, style.points) * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one is freed at once.
    pango_font_description_free(font);
    const std::string utf8 = text::WideToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // The caller owns the returned layout and must g_object_unref it.
    return layout;
}

// A pixel-wide line between two pixel centres, as the skin's pen draws it.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
}

void PaintCheckMark(cairo_t* cr)
{
    SetColour(cr, kCheckBox.accent);
    Line(cr, 4, 7, 7, 11);
    Line(cr, 7, 11, 10, 3);
    Line(cr, 4, 8, 7, 9);
    Line(cr, 7, 9, 9, 4);
    cairo_stroke(cr);
}

void PaintText(cairo_t* cr, const sControl& control)
{
    const sRect& r = control.rect;
    // An empty rectangle or empty text draws nothing and builds no layout.
    if (r.Width() <= 0 || r.Height() <= 0 || control.text.empty()) return;
    PangoLayout* layout = MakeLayout(cr, control.style, control.text);
    // Width and height are in Pango units; text wraps at words, then characters, and what
    // overflows the height ends in an ellipsis.
    pango_layout_set_width(layout, r.Width() * PANGO_SCALE);
    pango_layout_set_height(layout, r.Height() * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, control.style.align == eTextAlign::Centre  ? PANGO_ALIGN_CENTER
                                       : control.style.align == eTextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                                  : PANGO_ALIGN_LEFT);
    cairo_save(cr);
    // The clip is one pixel wider and taller than the rectangle, leaving room for the shadow's
    // one-pixel offset.
    cairo_rectangle(cr, r.left, r.top, r.Width() + 1, r.Height() + 1);
    cairo_clip(cr);
    // The shadow goes first, one pixel right and down, so the main text is drawn over it.
    if (control.style.shadow)
    {
        SetColour(cr, control.style.shadowColour);
        cairo_move_to(cr, r.left + 1, r.top + 1);
        pango_cairo_show_layout(cr, layout);
    }
    SetColour(cr, control.style.colour);
    cairo_move_to(cr, r.left, r.top);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void PaintCheckBox(cairo_t* cr, const sControl& control, bool pressPreview)
{
    const sRect& r = control.rect;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
    // After the clip, the translation makes every coordinate below relative to the control's
    // top-left corner.
    cairo_translate(cr, r.left, r.top);
    SetColour(cr, kCheckBox.background);
    cairo_paint(cr);

    // The label, one line, centred between x 16 and 20 + its width, y 1 to 15.
    if (!control.text.empty())
    {
        PangoLayout* layout = MakeLayout(cr, control.style, control.text);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        // For a label 40 wide and 12 high: right is 60, x = 16 + (60 - 16 - 40) / 2 = 18 and y = 1
        // + (14 - 12) / 2 = 2.
        const double left = 16, right = 20 + width, top = 1, bottom = 15;
        SetColour(cr, kCheckBox.label);
        cairo_move_to(cr, left + (right - left - width) / 2, top + (bottom - top - height) / 2);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }

    // While pressPreview is set the mark shows the opposite of checked; the frame colour below
    // still follows control.checked.
    const bool shownChecked = pressPreview ? !control.checked : control.checked;
    cairo_set_line_width(cr, 1.0);
    // A one-pixel width with antialiasing off, plus Line's half-pixel offset, keeps each stroke on
    // single whole pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColour(cr, kCheckBox.boxFill);
    // The fill covers the 11 by 11 pixels from 2 to 12, inside the frame drawn along 1 and 13.
    cairo_rectangle(cr, 2, 2, 11, 11);
    cairo_fill(cr);
    SetColour(cr, control.checked ? kCheckBox.accent : kCheckBox.frame);
    Line(cr, 1, 1, 1, 13);
    Line(cr, 1, 13, 13, 13);
    Line(cr, 1, 1, 13, 1);
    Line(cr, 13, 1, 13, 13);
    cairo_stroke(cr);
    if (shownChecked) PaintCheckMark(cr);
    cairo_restore(cr);
}

cairo_surface_t* Decode(const std::vector<char>& bytes)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    cairo_surface_t* surface = nullptr;
    // The loader detects the format from the bytes. A failed write still closes the loader,
    // ignoring that second error, before it is released.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                &error) &&
        gdk_pixbuf_loader_close(loader, &error))
    {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        {
            const int width = gdk_pixbuf_get_width(pixbuf);
            const int height = gdk_pixbuf_get_height(pixbuf);
            // The pixbuf is painted onto a new surface that the caller owns; on any failure the
            // result stays null.
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(surface);
            gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
    }
    else
        gdk_pixbuf_loader_close(loader, nullptr);
    // Only the first failure's error is held: after a failed write, close is not given &error.
    if (error) g_error_free(error);
    g_object_unref(loader);
    return surface;
}
} // namespace

CImageCache::~CImageCache()
{
    Clear();
}

cairo_surface_t* CImageCache::Get(const resource::CResourceModule* module, int id)
{
    // A null module or id 0 returns null without adding an entry; otherwise the key is the module
    // pointer plus the id.
    if (!module || id == 0) return nullptr;
    auto key = std::make_pair(module, id);
    auto it = m_images.find(key);
    // A cached miss is stored as null, so it returns null here without another read.
    if (it != m_images.end()) return it->second;
    std::vector<char> bytes;
    cairo_surface_t* surface = nullptr;
    if (module->Read("bitmap", id, bytes) == resource::eResourceError::None) surface = Decode(bytes);
    // A bitmap that cannot be decoded is remembered as missing, so it is not read again per frame.
    m_images.emplace(key, surface);
    return surface;
}

void CImageCache::Clear()
{
    // Surfaces handed out by Get are destroyed here, so pointers to them must not be used after
    // Clear.
    for (auto& entry : m_images)
        if (entry.second) cairo_surface_destroy(entry.second);
    m_images.clear();
}

void PaintImage(cairo_t* cr, cairo_surface_t* image, int x, int y, int width, int height)
{
    if (!image || width <= 0 || height <= 0) return;
    cairo_save(cr);
    // The clip is the smaller of the requested size and the bitmap's: a 100-wide bitmap in a
    // 60-wide control shows its left 60 pixels, and a smaller bitmap is not repeated.
    cairo_rectangle(cr, x, y, std::min(width, cairo_image_surface_get_width(image)),
                    std::min(height, cairo_image_surface_get_height(image)));
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
}

void PaintFrame(cairo_t* cr, cairo_surface_t* left, cairo_surface_t* middle, cairo_surface_t* right,
                int width, int height)
{
    const sFrameLayout frame = LayOutFrame(width, left ? cairo_image_surface_get_width(left) : 0,
                                           right ? cairo_image_surface_get_width(right) : 0);
    // The middle bitmap is stretched only horizontally: 4 pixels wide into a 200-pixel gap scales
    // by 50, and max(1, ...) guards against a zero width.
    if (middle && frame.gap > 0)
    {
        const int middleWidth = cairo_image_surface_get_width(middle);
        cairo_save(cr);
        cairo_rectangle(cr, frame.leftWidth, 0, frame.gap,
                        std::min(height, cairo_image_surface_get_height(middle)));
        cairo_clip(cr);
        cairo_translate(cr, frame.leftWidth, 0);
        cairo_scale(cr, static_cast<double>(frame.gap) / std::max(1, middleWidth), 1.0);
        cairo_set_source_surface(cr, middle, 0, 0);
        // Padding repeats the edge pixels, so sampling past the scaled bitmap's border does not
        // fade to transparent.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // The side frames are painted after the middle, so they cover it wherever the two overlap.
    PaintImage(cr, left, 0, 0, frame.leftWidth, height);
    PaintImage(cr, right, width - frame.rightWidth, 0, frame.rightWidth, height);
}

void CControlPainter::Image(int id, int x, int y, int width, int height)
{
    PaintImage(m_cr, m_images.Get(m_module, id), x, y, width, height);
}

void CControlPainter::Text(const sControl& control)
{
    PaintText(m_cr, control);
}

void CControlPainter::CheckBox(const sControl& control, bool pressPreview)
{
    PaintCheckBox(m_cr, control, pressPreview);
}

void CControlPainter::FocusMark(const sRect& rect, uint32_t colour)
{
    cairo_save(m_cr);
    SetColour(m_cr, colour);
    // Each dot becomes a 1 by 1 rectangle, and all of them are filled in one call.
    ForEachFocusDot(rect, [this](int x, int y) { cairo_rectangle(m_cr, x, y, 1, 1); });
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

int CControlPainter::TextWidth(const sControl& control)
{
    // A width of 0 turns wrapping off, so this is the text's single-line width.
    return MeasureText(control.style, control.text, 0).width;
}

sSize MeasureText(const sTextStyle& style, std::wstring_view text, int width)
{
    // Pango needs a Cairo context to measure, so a 1 by 1 scratch surface is made and freed again.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = MakeLayout(cr, style, text);
    if (width > 0)
    {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    sSize size;
    pango_layout_get_pixel_size(layout, &size.width, &size.height);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return size;
}

} // namespace platform::ui::gtk
