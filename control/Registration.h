#pragma once
// Registering the control with the browsers and the desktop, and removing exactly that again:
// the host manifests for Chromium and Firefox, the velmora-launch: handler, and the control's
// location in the registry store (the launcher is looked for beside it). Where the desktop follows
// freedesktop conventions the handler is a desktop entry associated with the scheme in
// mimeapps.list and the browsers find the manifests in their own folders; where it follows the
// registry's, the manifests lie in a folder of ours, keys below the browsers' NativeMessagingHosts
// keys name them, and the scheme is a key below Software\Classes. What a registration wrote is
// recorded with the location, so unregistering removes those files, keys and the folders and
// parent keys it made, and nothing else.
#include "platform/shell/DesktopConventions.h"

#include <string>
#include <utility>
#include <vector>

namespace control
{

struct sRegistrationOptions
{
    // The user's part (registry root, configuration folders) rather than the machine's.
    bool user = false;
    // When set, every file goes below this folder instead of the browsers' and the desktop's own
    // folders: with freedesktop files NativeMessagingHosts/ (Chromium's layout inside a profile),
    // native-messaging-hosts/ (Firefox), applications/ and mimeapps.list; with registry keys
    // NativeMessagingHosts\ holding both manifests (the keys stay where the browsers read them).
    std::wstring targetFolder;
    // The host program the manifests and the scheme handler start.
    std::wstring hostPath;
    // The running system's, unless a test registers by the other system's conventions.
    platform::shell::eDesktopConventions conventions = platform::shell::RunningDesktopConventions();
};

struct sRegistrationFiles
{
    std::wstring chromiumManifest;
    std::wstring firefoxManifest;
    // Empty where the scheme is registered through keys.
    std::wstring desktopEntry;
    std::wstring mimeApps;
};

// One key a registration writes, below the options' registry root, with its text values (the
// empty name is the key's default value).
struct sRegistrationKey
{
    std::wstring path;
    std::vector<std::pair<std::wstring, std::wstring>> values;
};

sRegistrationFiles RegistrationFiles(const sRegistrationOptions& options);
// Empty where the desktop follows freedesktop conventions. A key may lie below an earlier one.
std::vector<sRegistrationKey> RegistrationKeys(const sRegistrationOptions& options);

std::string ChromiumManifest(const std::wstring& hostPath);
std::string FirefoxManifest(const std::wstring& hostPath);
std::string DesktopEntry(const std::wstring& hostPath);

// False with a reason on the first step that fails; a failed registration removes what it wrote.
bool Register(const sRegistrationOptions& options, std::wstring& error);
bool Unregister(const sRegistrationOptions& options, std::wstring& error);

} // namespace control
