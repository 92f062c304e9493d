#pragma once
// Registering the control with the browsers and the desktop, and removing exactly that again:
// the host manifests for Chromium and Firefox, the velmora-launch: handler's desktop entry, its
// association as the scheme's default handler, and the control's location in the registry store
// (the launcher is looked for beside it). What a registration wrote is recorded with the location,
// so unregistering removes those files and the folders it made, and nothing else.
#include <string>

namespace control
{

struct sRegistrationOptions
{
    // The user's part (registry root, configuration folders) rather than the machine's.
    bool user = false;
    // When set, every file goes below this folder instead of the browsers' and the desktop's own
    // folders: NativeMessagingHosts/ (Chromium's layout inside a profile), native-messaging-hosts/
    // (Firefox), applications/ and mimeapps.list.
    std::wstring targetFolder;
    // The host program the manifests and the desktop entry start.
    std::wstring hostPath;
};

struct sRegistrationFiles
{
    std::wstring chromiumManifest;
    std::wstring firefoxManifest;
    std::wstring desktopEntry;
    std::wstring mimeApps;
};

sRegistrationFiles RegistrationFiles(const sRegistrationOptions& options);

std::string ChromiumManifest(const std::wstring& hostPath);
std::string FirefoxManifest(const std::wstring& hostPath);
std::string DesktopEntry(const std::wstring& hostPath);

// False with a reason on the first step that fails; a failed registration removes what it wrote.
bool Register(const sRegistrationOptions& options, std::wstring& error);
bool Unregister(const sRegistrationOptions& options, std::wstring& error);

} // namespace control
