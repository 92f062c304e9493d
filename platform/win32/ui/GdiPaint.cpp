/*
 * Paints the window model into an off-screen, top-down 32-bit DIB section. CCanvas owns the memory
 * DC and the bitmap: GDI draws text through that DC, while fills, lines and blended skin images
 * write the pixels directly. CImageCache reads each module's "bitmap" resource once per id and
 * keeps the decoded pixels, or the fact that there are none. CFontCache makes one HFONT per face,
 * size and weight under a lock, falling back to another face when the named one is not installed.
 * CControlPainter ties a canvas, both caches and a module together, so PaintControl's calls reach
 * these helpers. Direct pixel writes follow a GdiFlush, so queued GDI text is already in the bits
 * before they are touched.
 */
#include "platform/win32/ui/GdiPaint.h"

#include "platform/resource/ResourceModule.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::ui::gdi
{

namespace
{
// Faces tried when the system lacks the one the skin names (the skin's texts are Korean): the
// Korean face of every Windows since Vista, the free Korean face Wine finds among a Linux host's
// fonts, and last a face every Windows and Wine has (it has no Hangul: the text then shows boxes).
// Better than whatever the font mapper would take for an unknown name.
constexpr const wchar_t* kFallbackFaces[] = {L"Malgun Gothic", L"NanumGothic", L"Tahoma"};

// Reorders 0xRRGGBB into a COLORREF, which keeps red in its low byte, and drops any alpha; for
// example 0x112233 becomes 0x332211.
COLORREF ToColorRef(uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Blends over onto under by over's alpha, channel by channel with rounding, and always gives an
// opaque result; with alpha 128, source 255 and destination 0 a channel is (32640 + 127) / 255 =
// 128.
uint32_t Blend(uint32_t under, uint32_t over)
{
    const uint32_t a = over >> 24;
    // The common fully opaque and fully transparent pixels skip the arithmetic and come back
    // unchanged.
    if (a == 0xFF) return over;
    if (a == 0) return under;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
        out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Enumerates font families matching the face on the screen DC; the callback sets found and returns
// 0, which stops at the first match. An empty name, or one too long to fit LF_FACESIZE with its
// terminator, counts as missing.
bool FaceInstalled(const std::wstring& face)
{
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    // The zero-initialised LOGFONTW supplies the terminator, because the size check left at least
    // one spare character.
    face.copy(query.lfFaceName, face.size());
    bool found = false;
    HDC dc = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(
        dc, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int
        {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

// One pixel-wide line between two pixel centres, both ends drawn (the skin's pen).
void Line(CCanvas& canvas, int originX, int originY, int x0, int y0, int x1, int y1, uint32_t rgb)
{
    // Integer line stepping: dx is kept positive and dy negative, and error decides at each pixel
    // whether x, y or both advance. From (1,1) to (1,13), dx is 0 and dy is -12, so only y
    // advances, giving 13 pixels.
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;)
    {
        const int x = originX + x0, y = originY + y0;
        // Each pixel is clipped to the canvas on its own, so a line may run past an edge; the
        // pixel is written opaque, whatever alpha rgb carries.
        if (x >= 0 && y >= 0 && x < canvas.Width() && y < canvas.Height())
            canvas.Row(y)[x] = 0xFF000000u | rgb;
        if (x0 == x1 && y0 == y1) break;
        const int twice = 2 * error;
        if (twice >= dy)
        {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx)
        {
            error += dx;
            y0 += sy;
        }
    }
}

// Any value other than Centre or Right maps to DT_LEFT.
UINT AlignFlags(eTextAlign align)
{
    return align == eTextAlign::Centre ? DT_CENTER : align == eTextAlign::Right ? DT_RIGHT : DT_LEFT;
}

// Selects the cached font into the canvas DC and draws transparent-background text in rgb. It then
// restores the DC's previous object; the font is not deleted here, because the cache owns it.
void DrawTextAt(CCanvas& canvas, CFontCache& fonts, const sTextStyle& style, std::wstring_view text, RECT box,
                UINT flags, uint32_t rgb)
{
    HDC dc = canvas.Dc();
    HGDIOBJ old = ::SelectObject(dc, fonts.Get(style));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ToColorRef(rgb));
    std::wstring copy(text); // DT_END_ELLIPSIS may write into the text when DT_MODIFYSTRING is set
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &box, flags);
    ::SelectObject(dc, old);
}

// Does nothing for an empty rectangle or empty text. Otherwise it draws word-wrapped text with an
// end ellipsis and with & shown literally, clipped to the control plus one pixel.
void PaintText(CCanvas& canvas, CFontCache& fonts, const sControl& control)
{
    const sRect& r = control.rect;
    if (r.Width() <= 0 || r.Height() <= 0 || control.text.empty()) return;
    const UINT flags =
        AlignFlags(control.style.align) | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS | DT_NOPREFIX;
    // One pixel beyond the rectangle, so a shadow of the last column and row is not cut.
    HRGN clip = ::CreateRectRgn(r.left, r.top, r.right + 1, r.bottom + 1);
    ::SelectClipRgn(canvas.Dc(), clip);
    // The shadow goes first, one pixel right and down, so the main text is drawn over it where
    // they overlap.
    if (control.style.shadow)
        DrawTextAt(canvas, fonts, control.style, control.text,
                   RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, flags, control.style.shadowColour);
    DrawTextAt(canvas, fonts, control.style, control.text, RECT{r.left, r.top, r.right, r.bottom}, flags,
               control.style.colour);
    ::SelectClipRgn(canvas.Dc(), nullptr);
    ::DeleteObject(clip);
}

// Fills the control with the check box background and draws the label clipped to the control. It
// flushes GDI, then writes the box and tick pixels directly at control-relative coordinates.
void PaintCheckBox(CCanvas& canvas, CFontCache& fonts, const sControl& control, bool pressPreview)
{
    const sRect& r = control.rect;
    canvas.Fill(r, kCheckBox.background);
    HRGN clip = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    ::SelectClipRgn(canvas.Dc(), clip);
    // The label, one line, centred between x 16 and 20 + its width, y 1 to 15.
    if (!control.text.empty())
    {
        // Width 0 measures the label as a single line.
        const sSize size = MeasureText(fonts, control.style, control.text, 0);
        // Centred between 16 and 20 + its own width: two pixels in.
        const int left = r.left + 18;
        // Centres the label in the 14 rows from y 1: a label 12 pixels high starts at r.top + 2,
        // and one taller than 14 starts above r.top + 1.
        const int top = r.top + 1 + (14 - size.height) / 2;
        // DT_NOCLIP lets the text run past its one-pixel-larger box; the clip region still keeps
        // it inside the control.
        DrawTextAt(canvas, fonts, control.style, control.text,
                   RECT{left, top, left + size.width + 1, top + size.height + 1},
                   DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, kCheckBox.label);
    }
    ::SelectClipRgn(canvas.Dc(), nullptr);
    ::DeleteObject(clip);
    ::GdiFlush();

    // While the box is pressed it shows the state a click would give, the opposite of the stored
    // one.
    const bool shownChecked = pressPreview ? !control.checked : control.checked;
    canvas.Fill(sRect{r.left + 2, r.top + 2, r.left + 13, r.top + 13}, kCheckBox.boxFill);
    // The frame's colour depends on the stored checked state alone.
    const uint32_t frame = control.checked ? kCheckBox.accent : kCheckBox.frame;
    // The left, bottom, top and right edges of the square from (1,1) to (13,13), drawn around the
    // fill from 2 to 12.
    Line(canvas, r.left, r.top, 1, 1, 1, 13, frame);
    Line(canvas, r.left, r.top, 1, 13, 13, 13, frame);
    Line(canvas, r.left, r.top, 1, 1, 13, 1, frame);
    Line(canvas, r.left, r.top, 13, 1, 13, 13, frame);
    if (shownChecked)
    {
        // The tick is two strokes, each thickened by a second stroke a pixel or so off the first.
        Line(canvas, r.left, r.top, 4, 7, 7, 11, kCheckBox.accent);
        Line(canvas, r.left, r.top, 7, 11, 10, 3, kCheckBox.accent);
        Line(canvas, r.left, r.top, 4, 8, 7, 9, kCheckBox.accent);
        Line(canvas, r.left, r.top, 7, 9, 9, 4, kCheckBox.accent);
    }
}
} // namespace

CCanvas::~CCanvas()
{
    Release();
}

// Restores the DC's original bitmap before deleting ours, because GDI does not delete a bitmap
// still selected into a DC. It then zeroes every field, so the canvas reads as empty with width
// and height 0.
void CCanvas::Release()
{
    if (m_dc && m_old) ::SelectObject(m_dc, m_old);
    if (m_bitmap) ::DeleteObject(m_bitmap);
    if (m_dc) ::DeleteDC(m_dc);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_old = nullptr;
    m_bits = nullptr;
    m_width = m_height = 0;
}

bool CCanvas::Resize(int width, int height)
{
    // Same size with a live buffer keeps the buffer and its pixels.
    if (m_bits && width == m_width && height == m_height) return true;
    // Every other case frees the old buffer first, so a failed resize leaves an empty canvas
    // rather than the old one.
    Release();
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down: row 0 is the window's top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_dc = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    // The bits pointer belongs to the DIB section and is freed with it in Release.
    m_bitmap = m_dc ? ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!m_bitmap || !bits)
    {
        Release();
        return false;
    }
    // m_old is kept so Release can put it back.
    m_old = ::SelectObject(m_dc, m_bitmap);
    m_bits = static_cast<uint32_t*>(bits);
    m_width = width;
    m_height = height;
    return true;
}

// Flushes GDI so text already drawn is in the bits, then clamps the rectangle to the canvas, with
// right and bottom exclusive. max(left, right) makes a rectangle that lies wholly off the canvas
// fill nothing.
void CCanvas::Fill(const sRect& rect, uint32_t rgb)
{
    ::GdiFlush();
    const int left = std::max(0, rect.left), right = std::min(m_width, rect.right);
    const int top = std::max(0, rect.top), bottom = std::min(m_height, rect.bottom);
    for (int y = top; y < bottom; ++y)
        std::fill(Row(y) + left, Row(y) + std::max(left, right), 0xFF000000u | rgb);
}

// A null module or id 0 returns null without touching the cache. Entries are keyed by module
// pointer and id, so the same id in two modules is cached twice. A failed read is cached as
// missing, just as a failed decode is. Map nodes do not move, so returned pointers stay valid
// until Clear.
const sPixels* CImageCache::Get(const resource::CResourceModule* module, int id)
{
    if (!module || id == 0) return nullptr;
    auto key = std::make_pair(module, id);
    auto it = m_images.find(key);
    if (it == m_images.end())
    {
        std::vector<char> bytes;
        std::optional<sPixels> image;
        if (module->Read("bitmap", id, bytes) == resource::eResourceError::None)
            image = DecodeSkinImage(bytes);
        // A bitmap that cannot be decoded is remembered as missing, so it is not read again per frame.
        it = m_images.emplace(key, std::move(image)).first;
    }
    return it->second ? &*it->second : nullptr;
}

CFontCache::~CFontCache()
{
    // Deletes every handle the cache holds.
    for (auto& entry : m_fonts)
        ::DeleteObject(entry.second);
}

HFONT CFontCache::Get(const sTextStyle& style)
{
    // Locked because MeasureText may call this from any thread.
    std::lock_guard<std::mutex> hold(m_lock);
    // Sizes below 1 point share the 1-point entry; the key keeps the style's own face, so the face
    // lookup runs once per key.
    auto key = std::make_tuple(style.face, std::max(1, style.points), style.bold);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    LOGFONTW font{};
    // Points at the window's 96 dots per inch, whatever the screen's setting.
    font.lfHeight = -::MulDiv(std::get<1>(key), 96, 72);
    font.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    std::wstring face = style.face;
    // Tries the style's face, then each fallback in turn. If the style's face is missing and the
    // first fallback is installed, the loop stops there; if none is found, the last fallback is
    // used without a check.
    for (const wchar_t* fallback : kFallbackFaces)
    {
        if (FaceInstalled(face)) break;
        face = fallback;
    }
    // Long names are cut to LF_FACESIZE - 1 characters, so the zeroed struct still terminates
    // them.
    face.copy(font.lfFaceName, std::min<size_t>(face.size(), LF_FACESIZE - 1));
    HFONT handle = ::CreateFontIndirectW(&font);
    // When creation fails, the stock GUI font is cached under this key instead.
    if (!handle) handle = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    m_fonts.emplace(key, handle);
    return handle;
}

// Copies unscaled over an area no larger than both the given size and the image, then narrows it
// to the canvas. With x = -3, width 10, an image 8 wide and a canvas 100 wide, image columns 3 to
// 7 land on canvas columns 0 to 4, each blended by its alpha.
void PaintImage(CCanvas& canvas, const sPixels* image, int x, int y, int width, int height)
{
    if (!image || width <= 0 || height <= 0) return;
    ::GdiFlush();
    const int columns = std::min(width, image->width), rows = std::min(height, image->height);
    const int fromX = std::max(0, -x), toX = std::min(columns, canvas.Width() - x);
    const int fromY = std::max(0, -y), toY = std::min(rows, canvas.Height() - y);
    for (int row = fromY; row < toY; ++row)
    {
        // Indexing from fromX keeps the writes at canvas column 0 or beyond when x is negative.
        uint32_t* out = canvas.Row(y + row) + x;
        const uint32_t* in = &image->argb[static_cast<size_t>(row) * image->width];
        for (int column = fromX; column < toX; ++column)
            out[column] = Blend(out[column], in[column]);
    }
}

void PaintFrame(CCanvas& canvas, const sPixels* left, const sPixels* middle, const sPixels* right)
{
    const int width = canvas.Width(), height = canvas.Height();
    // frame.leftWidth, frame.rightWidth and frame.gap come from LayOutFrame, given the canvas
    // width and the two side image widths (0 when an image is missing).
    const sFrameLayout frame = LayOutFrame(width, left ? left->width : 0, right ? right->width : 0);
    const int gap = frame.gap;
    if (middle && gap > 0)
    {
        ::GdiFlush();
        // Rows are not stretched: only as many rows as both the canvas and the middle image have
        // are drawn.
        const int rows = std::min(height, middle->height);
        for (int y = 0; y < rows; ++y)
        {
            uint32_t* out = canvas.Row(y) + frame.leftWidth;
            for (int x = 0; x < gap; ++x)
            {
                // Nearest-column stretch: a middle 4 wide over a gap of 8 samples columns
                // 0,0,1,1,2,2,3,3; the long long product cannot overflow.
                const int from = static_cast<int>(static_cast<long long>(x) * middle->width / gap);
                out[x] = Blend(out[x], middle->At(from, y));
            }
        }
    }
    // The sides are painted after the middle, over it where they overlap.
    PaintImage(canvas, left, 0, 0, frame.leftWidth, height);
    PaintImage(canvas, right, width - frame.rightWidth, 0, frame.rightWidth, height);
}

void CControlPainter::Image(int id, int x, int y, int width, int height)
{
    // A bitmap missing from this painter's module draws nothing.
    PaintImage(m_canvas, m_images.Get(m_module, id), x, y, width, height);
}

void CControlPainter::Text(const sControl& control)
{
    ::GdiFlush();
    PaintText(m_canvas, m_fonts, control);
}

void CControlPainter::FocusMark(const sRect& rect, uint32_t colour)
{
    // ForEachFocusDot supplies the dot positions, and each dot is filled as a 1x1 rectangle
    // through Fill's clamp.
    ForEachFocusDot(rect, [&](int x, int y) { m_canvas.Fill(sRect{x, y, x + 1, y + 1}, colour); });
}

int CControlPainter::TextWidth(const sControl& control)
{
    // Single-line width in the control's style; 0 for empty text.
    return MeasureText(m_fonts, control.style, control.text, 0).width;
}

void CControlPainter::CheckBox(const sControl& control, bool pressPreview)
{
    PaintCheckBox(m_canvas, m_fonts, control, pressPreview);
}

// Uses its own memory DC rather than the canvas, so any thread can measure. DT_CALCRECT only
// computes the box. Width > 0 wraps at that width; otherwise the text is one line. If no DC can be
// made, the result is a default-constructed sSize.
sSize MeasureText(CFontCache& fonts, const sTextStyle& style, std::wstring_view text, int width)
{
    sSize size;
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return size;
    HGDIOBJ old = ::SelectObject(dc, fonts.Get(style));
    RECT box{0, 0, width > 0 ? width : 0, 0};
    const UINT flags =
        DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    // Empty text is measured as one space, so the height is still a line's height while the width
    // is reported as 0.
    std::wstring copy(text.empty() ? std::wstring_view(L" ") : text);
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &box, flags);
    size.width = text.empty() ? 0 : box.right - box.left;
    size.height = box.bottom - box.top;
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return size;
}

} // namespace platform::ui::gdi
