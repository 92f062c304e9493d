#include "platform/ui/NativeMessageBox.h"

namespace platform::ui
{

// The drawn windows bring their own boxes (the skinned one); below them there is no system box
// that every desktop has.
int NativeMessageBox(std::wstring_view, std::wstring_view, unsigned)
{
    return 0;
}

} // namespace platform::ui
