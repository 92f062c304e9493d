#pragma once
// The one thread that touches GTK. It opens the display, runs GTK's main loop until the loop object
// goes, and runs what other threads hand it, in the order handed. Nothing else in the process may
// call GTK; windows of the model reach it only through Post and Call.
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform::ui::gtk
{

class CGtkLoop
{
public:
    // Null when no display can be opened (the reason in error).
    static std::unique_ptr<CGtkLoop> Start(std::string* error = nullptr);
    ~CGtkLoop();
    CGtkLoop(const CGtkLoop&) = delete;
    CGtkLoop& operator=(const CGtkLoop&) = delete;

    // Runs task on the GTK thread later; returns at once.
    void Post(std::function<void()> task);
    // Runs task on the GTK thread and waits for it; runs it at once on the GTK thread itself.
    void Call(const std::function<void()>& task);
    bool IsGtkThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    CGtkLoop() = default;
    std::thread m_thread;
};

} // namespace platform::ui::gtk
