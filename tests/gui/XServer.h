#pragma once
// A private X server for the window tests: Xvfb on a display number of its own, screenshots of the
// whole screen as RGB pixels, the pointer moved and clicked with xdotool, windows found by title.
// Skin bitmaps decode into the same pixel form, so a test compares what was drawn with what the
// skin holds.
#include "platform/ui/Window.h"
#include "tests/support/ProcessGroup.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace guitest
{

struct sImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool Has(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // 0xRRGGBB; 0xFF000000 outside the image.
    uint32_t At(int x, int y) const;
};

// Equal within a small tolerance per channel (scaling-free copies are exact; the tolerance only
// absorbs the last bit of a colour conversion).
bool SameColour(uint32_t a, uint32_t b);

// A PNG or BMP decoded, composed over black where it is transparent (as the window draws it).
sImage DecodeImage(const std::vector<char>& bytes);

class CXServer
{
public:
    CXServer();
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;

    bool Running() const { return !m_display.empty(); }
    // ":N"
    const std::string& Display() const { return m_display; }

    sImage Shot() const;
    // xdotool with the arguments (already quoted for the shell); its output.
    std::string Xdotool(const std::string& arguments) const;
    void Move(int x, int y) const;
    void Click(int x, int y) const;
    // The screen rectangle of the mapped window whose title is exactly title, waiting up to timeout
    // seconds for it to appear.
    std::optional<platform::ui::sRect> WaitForWindow(const std::string& title, double timeoutSeconds) const;
    bool WindowGone(const std::string& title, double timeoutSeconds) const;
    // Gives the keyboard to the shown window with the title, as a click on it would.
    void Focus(const std::string& title) const;
    // Focus, then the keys (xdotool's key names, "Tab Tab space").
    void Keys(const std::string& title, const std::string& keys) const;
    // The title of the window that has the keyboard; empty when none has.
    std::string FocusedTitle() const;
    // The titles of the shown top-level windows, the topmost first.
    std::vector<std::string> Stacking() const;
    // Shots until the check holds, for some seconds (drawing follows a change by a frame or two).
    bool Eventually(const std::function<bool(const sImage&)>& check) const;

private:
    // The server alone: it outlives every test of the program and goes with this object.
    testsupport::CProcessGroup m_processes{testsupport::CProcessGroup::kPrivate};
    std::string m_display;
};

} // namespace guitest
