/*
 * Registers the host with the browsers and desktop and removes that registration again.
 * RegistrationFiles and RegistrationKeys work out the paths from the options and the desktop
 * conventions. Register first calls Unregister, then writes the manifests, the desktop entry or
 * mimeapps.list, and the keys, keeping lists of everything it wrote or created. The lists go into
 * the class key, or the undo lambda removes everything when a step fails. Unregister reads those
 * lists back and removes exactly what they name. When there is no record, it removes only what the
 * options' paths and keys name.
 */
#include "control/Registration.h"

#include "control/ControlIdentity.h"
#include "control/Json.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"
#include "platform/process/Environment.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/TextCodec.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace control
{
namespace
{

namespace fs = platform::fs;
namespace reg = platform::registry;

// The association key for the scheme in mimeapps.list; a line "key=entry" in the [Default
// Applications] section makes the desktop entry the scheme's handler.
const std::wstring kMimeKey = L"x-scheme-handler/" + std::wstring(kUrlScheme);
const std::wstring kMimeSection = L"[Default Applications]";
// Values of the class key that record what a registration wrote.
constexpr std::wstring_view kWrittenFiles = L"WrittenFiles";
constexpr std::wstring_view kMadeFolders = L"MadeFolders";
constexpr std::wstring_view kEditedMimeApps = L"EditedMimeApps";
// Only the outermost keys are listed here, because removing one deletes its whole tree, including
// the keys below it.
constexpr std::wstring_view kWrittenKeys = L"WrittenKeys";
// Keys above the written ones that did not exist before, listed outermost first; unregistering
// removes them innermost first, and only while they are empty.
constexpr std::wstring_view kMadeKeys = L"MadeKeys";

// The keys below which each browser looks for a host's name.
constexpr std::wstring_view kChromiumHostKeys[] = {
    L"Software\\Google\\Chrome\\NativeMessagingHosts\\",
    L"Software\\Chromium\\NativeMessagingHosts\\",
    L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\",
};
// The host's name is appended to each of these prefixes to form the key the browser reads.
constexpr std::wstring_view kFirefoxHostKey = L"Software\\Mozilla\\NativeMessagingHosts\\";
constexpr std::wstring_view kClassesKey = L"Software\\Classes\\";

std::string Utf8(std::wstring_view text)
{
    return platform::text::WideToUtf8(text);
}

// The fallback is used whenever the environment lookup reports failure; it is never combined with
// the variable's value.
std::wstring EnvironmentFolder(const char* name, const std::wstring& fallback)
{
    std::wstring value;
    return platform::process::GetEnvironmentValue(name, value) ? value : fallback;
}

bool UsesKeys(const sRegistrationOptions& options)
{
    return options.conventions == platform::shell::eDesktopConventions::RegistryKeys;
}

// The folder above path; empty when that is the root (which is always there) or there is none.
std::wstring ParentOf(const std::wstring& path)
{
    // A slash that lies inside the root's length ends the walk, so MakeParents never tries to
    // create the root itself.
    size_t slash = path.find_last_of(L"/\\");
    if (slash == std::wstring::npos || slash < platform::fs::RootLength(path)) return std::wstring();
    return path.substr(0, slash);
}

// Empty lines are dropped, so an empty or absent record value gives no entries; this pairs with
// JoinLines, which ends every line, the last included, with a newline.
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    return text;
}

// Returns false only when the file cannot be opened; the content is read in chunks of 4096 bytes
// until Read returns zero or less.
bool ReadWhole(const std::wstring& path, std::string& out)
{
    fs::File file;
    if (!file.Open(path, fs::eOpenMode::Read)) return false;
    out.clear();
    char buffer[4096];
    for (int64_t got; (got = file.Read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    return true;
}

// Written beside the path and renamed over it, so a reader never sees half a file.
bool WriteWhole(const std::wstring& path, const std::string& bytes)
{
    // The temporary sits in the same folder as the target, so the rename replaces the target in
    // one step; on any failure the temporary is removed and the target keeps its old content.
    const std::wstring temporary = path + L".new";
    fs::File file;
    if (!file.Open(temporary, fs::eOpenMode::CreateAlways)) return false;
    bool ok = file.WriteAll(bytes.data(), bytes.size()) && file.Flush();
    file.Close();
    if (ok && fs::RenameFile(temporary, path)) return true;
    fs::RemoveFile(temporary);
    return false;
}

// Desktop entries quote the program and escape what the quoting and the entry format treat
// specially; "%" would be a field code.
std::wstring QuoteExec(const std::wstring& path)
{
    // Example: a$b%c becomes "a\\$b%%c". The backslash escape is doubled because the entry format
    // unescapes once before the quoting does. A backslash in the path becomes four backslashes,
    // and % becomes %% so it is not read as a field code.
    std::wstring quoted = L"\"";
    for (wchar_t c : path)
    {
        if (c == L'"' || c == L'`' || c == L'$')
            quoted += L"\\\\";
        else if (c == L'\\')
            quoted += L"\\\\\\";
        if (c == L'%') quoted += L'%';
        quoted += c;
    }
    return quoted + L"\"";
}

// The JSON is assembled by concatenation: the name, the host path and the allowed entry go through
// JsonString, and allowKey is inserted as it stands.
std::string Manifest(const std::wstring& hostPath, std::string_view allowKey, std::string_view allowed)
{
    return "{\n  \"name\": " + JsonString(kHostName) +
           ",\n  \"description\": \"VELMORA Launcher\",\n  \"path\": " + JsonString(Utf8(hostPath)) +
           ",\n  \"type\": \"stdio\",\n  \"" + std::string(allowKey) + "\": [" + JsonString(allowed) +
           "]\n}\n";
}

// The association lines of mimeapps.list without ours; whether the section was there.
std::vector<std::wstring> WithoutOurAssociation(const std::vector<std::wstring>& lines)
{
    std::vector<std::wstring> kept;
    bool inSection = false;
    for (const std::wstring& line : lines)
    {
        // Any line starting with '[' opens a section; only lines inside [Default Applications] are
        // checked, and only the exact line naming our entry is dropped, so another handler's line
        // stays.
        if (!line.empty() && line[0] == L'[') inSection = line == kMimeSection;
        if (inSection && line == kMimeKey + L"=" + std::wstring(kDesktopEntryName)) continue;
        kept.push_back(line);
    }
    return kept;
}

std::vector<std::wstring> WithOurAssociation(std::vector<std::wstring> lines)
{
    const std::wstring ours = kMimeKey + L"=" + std::wstring(kDesktopEntryName);
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Every line for our scheme in the section is erased, whichever handler it names. The i--
        // makes the loop test the line that moved into slot i; at i == 0 the unsigned decrement
        // wraps and ++i brings it back to 0.
        if (!lines[i].empty() && lines[i][0] == L'[') inSection = lines[i] == kMimeSection;
        // Another handler's association is replaced: the scheme is ours.
        if (inSection && lines[i].rfind(kMimeKey + L"=", 0) == 0) lines.erase(lines.begin() + long(i--));
    }
    // Our line goes directly after the first [Default Applications] header. An empty list, as
    // Register passes for a new file, gets the header and then our line appended.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == kMimeSection)
        {
            lines.insert(lines.begin() + long(i) + 1, ours);
            return lines;
        }
    lines.push_back(kMimeSection);
    lines.push_back(ours);
    return lines;
}

bool EditMimeApps(const std::wstring& path, bool add)
{
    std::string bytes;
    // With no readable file there is nothing to remove, so removing succeeds, while adding fails.
    if (!ReadWhole(path, bytes)) return !add;
    // Blank lines and comments stay where they are.
    std::vector<std::wstring> lines;
    // Lines are split here without SplitLines, so empty lines survive and the rewritten file keeps
    // its layout.
    std::wistringstream in(platform::text::Utf8ToWide(bytes));
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    lines = add ? WithOurAssociation(lines) : WithoutOurAssociation(lines);
    return WriteWhole(path, Utf8(JoinLines(lines)));
}

reg::eRoot RootOf(const sRegistrationOptions& options)
{
    return options.user ? reg::eRoot::CurrentUser : reg::eRoot::LocalMachine;
}

// Makes the missing folders above path, outermost first, adding each one made to made.
bool MakeParents(const std::wstring& path, std::vector<std::wstring>& made)
{
    // The walk up collects missing folders innermost first; they are created in reverse. A folder
    // goes into made only after it was created, so after a failure part-way, undo removes exactly
    // the ones made.
    std::vector<std::wstring> missing;
    for (std::wstring folder = ParentOf(path); !folder.empty() && !fs::IsDirectory(folder);
         folder = ParentOf(folder))
        missing.push_back(folder);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        if (!fs::CreateOneDirectory(*it)) return false;
        made.push_back(*it);
    }
    return true;
}

// Creates the key, adding each missing key above it to made, outermost first.
bool CreateKey(reg::eRoot root, const std::wstring& path, reg::Key& key, std::vector<std::wstring>& made)
{
    std::vector<std::wstring> missing;
    // Each prefix ending at a backslash is probed. For Software\Classes\X the probes are Software
    // and Software\Classes; the full path is not probed. Missing prefixes are recorded only after
    // Create succeeds.
    for (size_t end = path.find(L'\\'); end != std::wstring::npos; end = path.find(L'\\', end + 1))
    {
        reg::Key probe;
        if (!probe.Open(root, path.substr(0, end))) missing.push_back(path.substr(0, end));
    }
    if (!key.Create(root, path)) return false;
    made.insert(made.end(), missing.begin(), missing.end());
    return true;
}

void RemoveKeyTree(reg::eRoot root, const std::wstring& path)
{
    reg::Key key;
    // A key that cannot be opened, because it is already gone, is silently skipped.
    if (key.Open(root, path, reg::eAccess::Write)) key.DeleteTree();
}

// A key made for ours goes only while nothing else has come to live in it.
void RemoveKeyIfEmpty(reg::eRoot root, const std::wstring& path)
{
    reg::Key key;
    std::vector<std::wstring> subKeys;
    std::vector<std::wstring> values;
    // If listing subkeys or values fails, the condition is false and the key stays.
    if (key.Open(root, path, reg::eAccess::Write) && key.ListSubKeyNames(subKeys) && subKeys.empty() &&
        key.ListValueNames(values) && values.empty())
        key.DeleteTree();
}

// The keys that hold the rest: those not below another key of the registration.
std::vector<std::wstring> OutermostKeys(const std::vector<sRegistrationKey>& keys)
{
    // Example: with the scheme key and scheme\shell\open\command, only the scheme key is kept.
    // This relies on an ancestor coming before its descendants in keys, as RegistrationKeys orders
    // them.
    std::vector<std::wstring> outermost;
    for (const sRegistrationKey& key : keys)
    {
        bool below = false;
        for (const std::wstring& earlier : outermost)
            below = below || key.path.rfind(earlier + L"\\", 0) == 0;
        if (!below) outermost.push_back(key.path);
    }
    return outermost;
}

// An absent value reads as empty, which SplitLines turns into no entries.
std::wstring TextValue(reg::Key& key, std::wstring_view name)
{
    reg::sValue value;
    return key.GetValue(name, value) ? value.AsText() : std::wstring();
}

bool Fail(std::wstring& error, std::wstring text)
{
    error = std::move(text);
    return false;
}

} // namespace

// Under registry conventions the order is the target folder, then the user's LOCALAPPDATA (or
// home\AppData\Local), then the host's own folder. For example, a machine registration of
// C:\Apps\V\host.exe gives C:\Apps\V\NativeMessagingHosts\<host>.chromium.json. The desktop entry
// and mimeapps.list paths stay empty here.
sRegistrationFiles RegistrationFiles(const sRegistrationOptions& options)
{
    const std::wstring host = platform::text::Utf8ToWide(kHostName);
    const std::wstring manifest = host + L".json";
    const std::wstring desktop(kDesktopEntryName);
    if (UsesKeys(options))
    {
        // The keys name the files, so both manifests share one folder of ours: the user's local
        // data, or beside the host for the whole machine.
        std::wstring base = options.targetFolder;
        if (base.empty() && options.user)
            base =
                EnvironmentFolder("LOCALAPPDATA", fs::HomeDirectory() + L"\\AppData\\Local") + L"\\Velmora";
        if (base.empty()) base = ParentOf(options.hostPath);
        const std::wstring folder = base + L"\\NativeMessagingHosts\\";
        return {folder + host + L".chromium.json", folder + host + L".firefox.json", {}, {}};
    }
    if (!options.targetFolder.empty())
    {
        const std::wstring& t = options.targetFolder;
        return {t + L"/NativeMessagingHosts/" + manifest, t + L"/native-messaging-hosts/" + manifest,
                t + L"/applications/" + desktop, t + L"/mimeapps.list"};
    }
    // Per user, the XDG variables choose the folders, falling back to ~/.config and
    // ~/.local/share; Firefox's folder is always below the home directory.
    if (options.user)
    {
        const std::wstring home = fs::HomeDirectory();
        const std::wstring config = EnvironmentFolder("XDG_CONFIG_HOME", home + L"/.config");
        const std::wstring data = EnvironmentFolder("XDG_DATA_HOME", home + L"/.local/share");
        return {config + L"/chromium/NativeMessagingHosts/" + manifest,
                home + L"/.mozilla/native-messaging-hosts/" + manifest, data + L"/applications/" + desktop,
                config + L"/mimeapps.list"};
    }
    // The machine-wide case uses fixed system folders.
    return {L"/etc/chromium/native-messaging-hosts/" + manifest,
            L"/usr/lib/mozilla/native-messaging-hosts/" + manifest, L"/usr/share/applications/" + desktop,
            L"/etc/xdg/mimeapps.list"};
}

// Gives one key per Chromium-family browser and one for Firefox, each naming its manifest. Then
// comes the scheme key with the empty "URL Protocol" marker, and last its command key, after the
// scheme key as OutermostKeys needs.
std::vector<sRegistrationKey> RegistrationKeys(const sRegistrationOptions& options)
{
    if (!UsesKeys(options)) return {};
    const sRegistrationFiles files = RegistrationFiles(options);
    const std::wstring host = platform::text::Utf8ToWide(kHostName);
    std::vector<sRegistrationKey> keys;
    for (std::wstring_view browser : kChromiumHostKeys)
        keys.push_back({std::wstring(browser) + host, {{L"", files.chromiumManifest}}});
    keys.push_back({std::wstring(kFirefoxHostKey) + host, {{L"", files.firefoxManifest}}});
    const std::wstring scheme = std::wstring(kClassesKey) + std::wstring(kUrlScheme);
    keys.push_back(
        {scheme, {{L"", L"URL:" + std::wstring(kUrlScheme) + L" Protocol"}, {L"URL Protocol", L""}}});
    // The address arrives as the only argument, which the control tells apart from a browser's.
    keys.push_back({scheme + L"\\shell\\open\\command", {{L"", L"\"" + options.hostPath + L"\" \"%1\""}}});
    return keys;
}

std::string ChromiumManifest(const std::wstring& hostPath)
{
    return Manifest(hostPath, "allowed_origins", kChromiumExtensionOrigin);
}

std::string FirefoxManifest(const std::wstring& hostPath)
{
    return Manifest(hostPath, "allowed_extensions", kFirefoxExtensionId);
}

std::string DesktopEntry(const std::wstring& hostPath)
{
    return "[Desktop Entry]\nType=Application\nName=VELMORA Launcher\nComment=Starts the VELMORA launcher "
           "from the "
           "game portal\nExec=" +
           Utf8(QuoteExec(hostPath)) +
           " --url %u\nTerminal=false\nNoDisplay=true\nMimeType=" + Utf8(kMimeKey) + ";\n";
}

bool Register(const sRegistrationOptions& options, std::wstring& error)
{
    // A path without a root is not absolute, so nothing is touched before refusing.
    if (platform::fs::RootLength(options.hostPath) == 0)
        return Fail(error, L"the host's own path is not known");
    // A registration replaces the one before it, so the record always matches the files.
    std::wstring ignored;
    // Any failure of the earlier removal is ignored; the writes below report their own failures.
    Unregister(options, ignored);

    const sRegistrationFiles files = RegistrationFiles(options);
    const std::vector<sRegistrationKey> keys = RegistrationKeys(options);
    // Computed before anything is written, so undo can attempt to remove every outermost key even
    // when it was never created; RemoveKeyTree skips missing ones.
    const std::vector<std::wstring> writtenKeys = OutermostKeys(keys);
    std::vector<std::wstring> written;
    std::vector<std::wstring> made;
    std::vector<std::wstring> madeKeys;
    std::wstring editedMimeApps;
    // Undo runs in reverse order of creation. Written keys go first, then made parent keys
    // innermost first, then files and the mimeapps.list edit. Made folders go last, innermost
    // first, so each one is empty by the time it is removed.
    auto undo = [&](std::wstring text)
    {
        for (const std::wstring& key : writtenKeys)
            RemoveKeyTree(RootOf(options), key);
        for (auto it = madeKeys.rbegin(); it != madeKeys.rend(); ++it)
            RemoveKeyIfEmpty(RootOf(options), *it);
        for (const std::wstring& file : written)
            fs::RemoveFile(file);
        if (!editedMimeApps.empty()) EditMimeApps(editedMimeApps, false);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            fs::RemoveEmptyDirectory(*it);
        return Fail(error, std::move(text));
    };

    const std::pair<std::wstring, std::string> contents[] = {
        {files.chromiumManifest, ChromiumManifest(options.hostPath)},
        {files.firefoxManifest, FirefoxManifest(options.hostPath)},
        {files.desktopEntry, DesktopEntry(options.hostPath)},
    };
    for (const auto& [path, bytes] : contents)
    {
        // The desktop entry path is empty under registry conventions and is skipped.
        if (path.empty()) continue;
        if (!MakeParents(path, made) || !WriteWhole(path, bytes)) return undo(L"cannot write " + path);
        written.push_back(path);
    }
    // An existing mimeapps.list is edited and recorded as edited, so unregistering edits it back.
    // A missing one is created and recorded as written, so unregistering deletes the whole file.
    if (!files.mimeApps.empty() && fs::IsRegularFile(files.mimeApps))
    {
        if (!EditMimeApps(files.mimeApps, true)) return undo(L"cannot change " + files.mimeApps);
        editedMimeApps = files.mimeApps;
    }
    else if (!files.mimeApps.empty())
    {
        if (!MakeParents(files.mimeApps, made) ||
            !WriteWhole(files.mimeApps, Utf8(JoinLines(WithOurAssociation({})))))
            return undo(L"cannot write " + files.mimeApps);
        written.push_back(files.mimeApps);
    }

    for (const sRegistrationKey& entry : keys)
    {
        reg::Key key;
        // The keys above one that is ours by name are recorded when they were missing; a key below
        // one of ours goes with it.
        bool below = std::find(writtenKeys.begin(), writtenKeys.end(), entry.path) == writtenKeys.end();
        bool created = below ? key.Create(RootOf(options), entry.path)
                             : CreateKey(RootOf(options), entry.path, key, madeKeys);
        // The chain stops at the first SetValue that fails, and the key then counts as not
        // written.
        for (const auto& [name, text] : entry.values)
            created = created && key.SetValue(name, reg::sValue::Text(text));
        if (!created) return undo(L"cannot write the key " + entry.path);
    }

    reg::Key location;
    reg::Key record;
    // The location key holds the host path; the record keeps the lists, each joined one per line.
    if (!location.Create(RootOf(options), kLocationKey) ||
        !location.SetValue(L"", reg::sValue::Text(options.hostPath)) ||
        !location.SetValue(L"ThreadingModel", reg::sValue::Text(L"Apartment")) ||
        !record.Create(RootOf(options), kClassKey) ||
        !record.SetValue(L"", reg::sValue::Text(L"VELMORAL Class")) ||
        !record.SetValue(kWrittenFiles, reg::sValue::Text(JoinLines(written))) ||
        !record.SetValue(kMadeFolders, reg::sValue::Text(JoinLines(made))) ||
        !record.SetValue(kEditedMimeApps, reg::sValue::Text(editedMimeApps)) ||
        !record.SetValue(kWrittenKeys, reg::sValue::Text(JoinLines(writtenKeys))) ||
        !record.SetValue(kMadeKeys, reg::sValue::Text(JoinLines(madeKeys))))
    {
        // The record is deleted if it was created or can still be opened, so no partial record
        // outlives the undo.
        if (record.IsOpen() || record.Open(RootOf(options), kClassKey, reg::eAccess::Write))
            record.DeleteTree();
        return undo(L"cannot write the registry store in " + reg::StoreFolder());
    }
    return true;
}

bool Unregister(const sRegistrationOptions& options, std::wstring& error)
{
    reg::Key record;
    // Read, then deleted with everything below it.
    if (!record.Open(RootOf(options), kClassKey, reg::eAccess::Write))
    {
        // Nothing recorded: only files and keys that are certainly ours go.
        const sRegistrationFiles files = RegistrationFiles(options);
        // Without a record, the files at the computed paths and the outermost computed keys are
        // removed, and the association line is taken out. Folders and parent keys stay, since
        // nothing shows who made them; this branch always reports success.
        for (const std::wstring& path : {files.chromiumManifest, files.firefoxManifest, files.desktopEntry})
            if (!path.empty()) fs::RemoveFile(path);
        if (!files.mimeApps.empty()) EditMimeApps(files.mimeApps, false);
        for (const std::wstring& key : OutermostKeys(RegistrationKeys(options)))
            RemoveKeyTree(RootOf(options), key);
        return true;
    }
    bool ok = true;
    for (const std::wstring& file : SplitLines(TextValue(record, kWrittenFiles)))
        if (fs::Exists(file) && !fs::RemoveFile(file)) ok = Fail(error, L"cannot remove " + file);
    std::wstring mimeApps = TextValue(record, kEditedMimeApps);
    if (!mimeApps.empty() && !EditMimeApps(mimeApps, false)) ok = Fail(error, L"cannot change " + mimeApps);
    std::vector<std::wstring> made = SplitLines(TextValue(record, kMadeFolders));
    const std::vector<std::wstring> writtenKeys = SplitLines(TextValue(record, kWrittenKeys));
    const std::vector<std::wstring> madeKeys = SplitLines(TextValue(record, kMadeKeys));
    // A folder that holds something else now stays.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        fs::RemoveEmptyDirectory(*it);
    if (!record.DeleteTree()) ok = Fail(error, L"cannot remove the control's key from the registry store");
    // After the record, whose own key may be the last thing in a key the registration made.
    for (const std::wstring& key : writtenKeys)
    {
        RemoveKeyTree(RootOf(options), key);
        reg::Key gone;
        if (gone.Open(RootOf(options), key)) ok = Fail(error, L"cannot remove the key " + key);
    }
    // Innermost first, so a parent is checked only after its made children had their chance to go.
    for (auto it = madeKeys.rbegin(); it != madeKeys.rend(); ++it)
        RemoveKeyIfEmpty(RootOf(options), *it);
    return ok;
}

} // namespace control
