/*
 * Turns a target and the description, arguments, folder and icon kept by the setters into a
 * platform shortcut record and has the shell layer write it at the path EntryPath derives.
 */
#include "launcher/gui/CreateShortcut.h"

#include "platform/fs/FileSystem.h"
#include "platform/shell/Shortcut.h"
#include "zpak/common/CommonFunction.h"

std::wstring ICreateShortcut::EntryPath(const std::wstring& file, int kind)
{
    // Backslashes become slashes first, so a Windows-style path still counts as having a folder. A
    // name with no slash, such as "Game", goes into the desktop folder, and the shell layer then
    // gives it the extension of the kind.
    std::wstring path = ZP::BackslashToSlash(file);
    if (path.find(L'/') == std::wstring::npos) path = ZP::JoinPath(platform::fs::DesktopDirectory(), path);
    return platform::shell::ShortcutFileName(path, kind == kShortcutUrl
                                                       ? platform::shell::eShortcutKind::Url
                                                       : platform::shell::eShortcutKind::File);
}

bool ICreateShortcut::Create(int kind, const wchar_t* target, const wchar_t* file)
{
    if ((kind != kShortcutFile && kind != kShortcutUrl) || !target || !*target || !file || !*file)
        return false;
    platform::shell::sShortcut shortcut;
    shortcut.kind =
        kind == kShortcutUrl ? platform::shell::eShortcutKind::Url : platform::shell::eShortcutKind::File;
    // A URL target is kept exactly as given. A file target and the folder and icon paths have
    // backslashes turned into slashes.
    shortcut.target = kind == kShortcutUrl ? std::wstring(target) : ZP::BackslashToSlash(target);
    shortcut.arguments = m_arguments;
    shortcut.workingFolder = ZP::BackslashToSlash(m_workingFolder);
    shortcut.description = m_description;
    shortcut.iconPath = ZP::BackslashToSlash(m_iconPath);
    return platform::shell::WriteShortcut(shortcut, EntryPath(file, kind));
}
