/*
 * Runs a private Xvfb server and drives it through the import, xdotool and xwininfo command-line
 * tools, each run through a shell pipe whose standard output is read back as text. Screenshots and
 * decoded skin bitmaps both become sImage, with packed 8-bit RGB rows, so screen pixels and file
 * pixels compare directly with SameColour. Window lookups poll xdotool by exact title every 100 ms
 * until a deadline, and Eventually polls screenshots the same way. Every command names the display
 * chosen when the server started.
 */
#include "tests/gui/XServer.h"

#include "tests/support/Xvfb.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace guitest
{

namespace
{
// The size both starts Xvfb and checks each screenshot, which must be exactly 1024 × 768 × 3 =
// 2,359,296 bytes.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Standard error is not captured and the exit status is dropped, so a failed popen and a silent
// command both give an empty string.
std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
} // namespace

uint32_t sImage::At(int x, int y) const
{
    // Only points outside the image carry the alpha byte, so SameColour rejects them against any
    // colour.
    if (!Has(x, y)) return 0xFF000000u;
    // Rows are packed with no padding, so pixel (2, 1) in a 10-wide image starts at byte (1·10 +
    // 2)·3 = 36.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

bool SameColour(uint32_t a, uint32_t b)
{
    // Even two outside points never match each other.
    if ((a | b) & 0xFF000000u) return false;
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
}

sImage DecodeImage(const std::vector<char>& bytes)
{
    sImage image;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // If the write or the close fails, the image stays empty with width 0.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr))
    {
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        image.width = gdk_pixbuf_get_width(pixbuf);
        image.height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        image.rgb.resize(size_t(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                // Source rows lie rowstride bytes apart, which can exceed width times channels, so
                // offsets use the stride.
                const guchar* p = pixels + y * stride + x * channels;
                // Scaling by alpha composes over black: red 255 at alpha 128 becomes 255·128/255 =
                // 128.
                const int alpha = channels == 4 ? p[3] : 255;
                for (int c = 0; c < 3; ++c)
                    image.rgb[(size_t(y) * image.width + x) * 3 + c] =
                        static_cast<uint8_t>(p[c] * alpha / 255);
            }
    }
    else
        gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return image;
}

CXServer::CXServer()
    : m_display(testsupport::StartXvfb(m_processes, std::to_string(kScreenWidth) + "x" +
                                                        std::to_string(kScreenHeight) + "x24"))
{
}

sImage CXServer::Shot() const
{
    sImage image;
    const std::string raw =
        Capture("import -display " + m_display + " -window root -depth 8 rgb:- 2>/dev/null");
    // A short or failed capture gives an empty image rather than a partial one.
    if (raw.size() != size_t(kScreenWidth) * kScreenHeight * 3) return image;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.rgb.assign(raw.begin(), raw.end());
    return image;
}

std::string CXServer::Xdotool(const std::string& arguments) const
{
    return Capture("DISPLAY=" + m_display + " xdotool " + arguments + " 2>/dev/null");
}

void CXServer::Move(int x, int y) const
{
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
}

void CXServer::Click(int x, int y) const
{
    Move(x, y);
    // The window sees the pointer arrive before the press, as a hand would move it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Xdotool("click 1");
}

std::optional<platform::ui::sRect> CXServer::WaitForWindow(const std::string& title,
                                                           double timeoutSeconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // X and Y may be negative for a window partly off the screen.
    const std::regex geometry("X=(-?\\d+)\\s+Y=(-?\\d+)\\s+WIDTH=(\\d+)\\s+HEIGHT=(\\d+)");
    // The do-while searches at least once, even with a zero timeout.
    do
    {
        const std::string out =
            Xdotool("search --onlyvisible --name '^" + title + "$' getwindowgeometry --shell");
        std::smatch m;
        if (std::regex_search(out, m, geometry))
        {
            const int x = std::stoi(m[1]), y = std::stoi(m[2]);
            // The rectangle is left, top, right, bottom: X=10 Y=20 WIDTH=300 HEIGHT=200 gives {10,
            // 20, 310, 220}.
            return platform::ui::sRect{x, y, x + std::stoi(m[3]), y + std::stoi(m[4])};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool CXServer::WindowGone(const std::string& title, double timeoutSeconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    do
    {
        // Empty output means no visible window has that title.
        if (Xdotool("search --onlyvisible --name '^" + title + "$'").empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void CXServer::Focus(const std::string& title) const
{
    Xdotool("search --onlyvisible --name '^" + title + "$' windowfocus --sync");
}

void CXServer::Keys(const std::string& title, const std::string& keys) const
{
    Focus(title);
    Xdotool("key --delay 80 " + keys);
}

std::string CXServer::FocusedTitle() const
{
    std::string name = Xdotool("getwindowfocus getwindowname");
    // The trailing line end is stripped so the title compares exactly.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

std::vector<std::string> CXServer::Stacking() const
{
    std::set<unsigned long> shown;
    // An empty name pattern matches every visible window, and their decimal ids become the filter
    // for the xwininfo list.
    std::istringstream ids(Xdotool("search --onlyvisible --name ''"));
    for (std::string id; std::getline(ids, id);)
        if (!id.empty()) shown.insert(std::stoul(id));
    std::vector<std::string> titles;
    const std::string out = Capture("xwininfo -display " + m_display + " -root -children 2>/dev/null");
    // Each child line holds an indented hex id and a quoted name, so children listed without a
    // quoted name never match.
    const std::regex child("^\\s+(0x[0-9a-f]+) \"([^\"]*)\"");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        // Ids are parsed in base 16 so they compare with xdotool's decimal ids.
        if (std::regex_search(line, m, child) && shown.count(std::stoul(m[1], nullptr, 16)))
            titles.push_back(m[2]);
    }
    return titles;
}

bool CXServer::Eventually(const std::function<bool(const sImage&)>& check) const
{
    // Up to 50 tries 100 ms apart, about five seconds plus the time each shot takes.
    for (int i = 0; i < 50; ++i)
    {
        if (check(Shot())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace guitest
