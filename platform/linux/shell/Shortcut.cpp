/*
 * Writes shortcuts as desktop entry files. A shortcut's fields become key file lines, with Exec
 * arguments quoted and every value escaped, and the text is written to a temporary file that is
 * marked executable and then renamed over the target. ShortcutFileName maps shortcut names with
 * .lnk or .url endings onto the .desktop form.
 */
#include "platform/shell/Shortcut.h"

#include "platform/fs/Executable.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"
#include "platform/text/TextCodec.h"

#include <cstdio>
#include <string>

namespace platform::shell
{
namespace
{
// A value of the key file format: line breaks, tabs and backslashes escaped.
std::string EscapeValue(const std::wstring& text)
{
    std::string out;
    for (char c : text::WideToUtf8(text))
    {
        switch (c)
        {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One argument of an Exec line, quoted so that blanks and reserved characters stay part of it.
std::wstring QuoteExecArgument(const std::wstring& argument)
{
    std::wstring out = L"\"";
    for (wchar_t c : argument)
    {
        // The backslashes added here are doubled again by EscapeValue, so a"b becomes "a\"b" here
        // and "a\\"b" in the file.
        if (c == L'"' || c == L'`' || c == L'$' || c == L'\\') out += L'\\';
        // A lone % would be read as a field code.
        if (c == L'%') out += L'%';
        out += c;
    }
    return out + L"\"";
}

std::wstring EntryName(const std::wstring& path)
{
    std::wstring name = path;
    size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind(L'.');
    // The dot must come after the first character, so ".hidden" keeps its whole name while "My
    // App.desktop" gives "My App".
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

std::string EntryText(const sShortcut& s, const std::wstring& path)
{
    std::string out = "[Desktop Entry]\nVersion=1.0\n";
    out += s.kind == eShortcutKind::Url ? "Type=Link\n" : "Type=Application\n";
    out += "Name=" + EscapeValue(EntryName(path)) + "\n";
    if (!s.description.empty()) out += "Comment=" + EscapeValue(s.description) + "\n";
    if (s.kind == eShortcutKind::Url)
        out += "URL=" + EscapeValue(s.target) + "\n";
    else
    {
        std::wstring exec = QuoteExecArgument(s.target);
        // Arguments are appended as given, unquoted, so the caller's own quoting carries through.
        if (!s.arguments.empty()) exec += L" " + s.arguments;
        out += "Exec=" + EscapeValue(exec) + "\n";
        if (!s.workingFolder.empty()) out += "Path=" + EscapeValue(s.workingFolder) + "\n";
    }
    if (!s.iconPath.empty()) out += "Icon=" + EscapeValue(s.iconPath) + "\n";
    return out;
}
} // namespace

std::wstring ShortcutFileName(const std::wstring& path, eShortcutKind)
{
    std::wstring out = path;
    std::wstring_view extension = fs::ExtensionOf(out);
    if (text::CompareNoCase(extension, L".lnk") == 0 || text::CompareNoCase(extension, L".url") == 0)
        out.resize(out.size() - extension.size());
    if (text::CompareNoCase(fs::ExtensionOf(out), L".desktop") != 0) out += L".desktop";
    return out;
}

bool WriteShortcut(const sShortcut& shortcut, const std::wstring& path)
{
    if (path.empty() || shortcut.target.empty()) return false;
    // Written beside the target and renamed over it, so readers see either the old file or the
    // whole new one.
    std::wstring temporary = path + L".part";
    std::string text = EntryText(shortcut, path);
    std::FILE* file = std::fopen(fs::NativePath(temporary).c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is checked too, since buffered bytes may only fail to reach the file when it is
    // closed.
    written = std::fclose(file) == 0 && written;
    if (!written || !fs::MarkExecutable(temporary) || !fs::RenameFile(temporary, path))
    {
        fs::RemoveFile(temporary);
        return false;
    }
    return true;
}

} // namespace platform::shell
