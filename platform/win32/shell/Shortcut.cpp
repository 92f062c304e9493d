/*
 * Writes a shortcut file of one of two kinds. A shell link is built through the shell's COM link
 * object, saved to a side file and renamed over the path. An internet shortcut is INI text written
 * through ReplaceFileContents. CComScope and CComRef tie COM's start-up and each interface
 * reference to a C++ scope, so every early return cleans up.
 */
#include "platform/shell/Shortcut.h"

#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"
#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

namespace platform::shell
{
namespace
{
// COM for the calling thread while a link is written; a thread that has it already keeps it.
class CComScope
{
public:
    CComScope() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~CComScope()
    {
        if (SUCCEEDED(m_result)) ::CoUninitialize();
    }
    // RPC_E_CHANGED_MODE means the thread already runs COM in another mode, and it is used as it
    // is. Only a start that succeeded, S_FALSE included, is undone by the destructor.
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

template <class T> class CComRef
{
public:
    ~CComRef()
    {
        if (m_p) m_p->Release();
    }
    T** Out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// A shell link (.lnk), written beside the path and moved over it.
bool WriteShellLink(const sShortcut& shortcut, const std::wstring& path)
{
    CComScope com;
    if (!com.Usable()) return false;
    CComRef<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.Out()))))
        return false;
    link->SetPath(win32::WidePath(shortcut.target).c_str());
    if (!shortcut.arguments.empty()) link->SetArguments(shortcut.arguments.c_str());
    if (!shortcut.workingFolder.empty())
        link->SetWorkingDirectory(win32::WidePath(shortcut.workingFolder).c_str());
    if (!shortcut.description.empty()) link->SetDescription(shortcut.description.c_str());
    if (!shortcut.iconPath.empty()) link->SetIconLocation(win32::WidePath(shortcut.iconPath).c_str(), 0);
    CComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out())))) return false;
    // A leftover side file is deleted before Save writes a fresh one. The rename then puts the
    // link in place in one step, and a failed rename removes the side file.
    std::wstring part = win32::WidePath(fs::ReplacePartPath(path));
    ::DeleteFileW(part.c_str());
    if (FAILED(file->Save(part.c_str(), TRUE))) return false;
    if (!fs::RenameFile(part, path))
    {
        ::DeleteFileW(part.c_str());
        return false;
    }
    return true;
}

// An internet shortcut (.url) is a small INI text.
bool WriteInternetShortcut(const sShortcut& shortcut, const std::wstring& path)
{
    std::string body = "[InternetShortcut]\r\nURL=" + text::WideToUtf8(shortcut.target) + "\r\n";
    if (!shortcut.iconPath.empty())
        body += "IconFile=" + text::WideToUtf8(win32::WidePath(shortcut.iconPath)) + "\r\nIconIndex=0\r\n";
    return fs::ReplaceFileContents(path, body.data(), body.size()) == fs::eReplaceResult::Done;
}
} // namespace

std::wstring ShortcutFileName(const std::wstring& path, eShortcutKind kind)
{
    // One known extension in any case is replaced. Game.desktop gives Game.url for the Url kind,
    // Game.LNK gives Game.lnk, and Game.exe gives Game.exe.lnk.
    std::wstring out = path;
    std::wstring_view extension = fs::ExtensionOf(out);
    for (std::wstring_view known : {L".lnk", L".url", L".desktop"})
        if (text::CompareNoCase(extension, known) == 0)
        {
            out.resize(out.size() - extension.size());
            break;
        }
    return out + (kind == eShortcutKind::Url ? L".url" : L".lnk");
}

bool WriteShortcut(const sShortcut& shortcut, const std::wstring& path)
{
    // An empty path or target fails before anything is written.
    if (path.empty() || shortcut.target.empty()) return false;
    return shortcut.kind == eShortcutKind::Url ? WriteInternetShortcut(shortcut, path)
                                               : WriteShellLink(shortcut, path);
}

} // namespace platform::shell
