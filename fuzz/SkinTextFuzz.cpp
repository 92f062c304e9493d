// The texts of a skin's resource module (a module from the launcher server replaces the installed
// one): the input is read as the string table and as the position texts of each of the three
// windows, in both ways a window treats a name it did not register.
#include "fuzz/FuzzSupport.h"
#include "launcher/app/StringTable.h"
#include "launcher/gui/PositionText.h"

#include <cwchar>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    {
        CFWLStringTable table;
        table.Initialize();
        table.Load(text, size);
        volatile size_t total = 0;
        for (unsigned id = 0; id < 300; ++id)
            total = total + std::wcslen(table.GetString(id));
        table.Finalize();
    }
    using Register = void (*)(CPositionMap&);
    for (Register registerNames :
         {RegisterLauncherWindowNames, RegisterInstallDialogNames, RegisterMessageBoxNames})
        for (eUnknownPositionName unknown :
             {eUnknownPositionName::EndReading, eUnknownPositionName::SkipLine})
        {
            CPositionMap map;
            registerNames(map);
            size_t registered = map.Size();
            ReadPositionText(text, size, map, unknown, true);
            if (map.Size() != registered)
                fuzzsupport::PrivateFolder::Fail("a position text added a name the window did not register");
        }
    fuzzsupport::EndRun();
    return 0;
}
