#pragma once
// The names under which the control is known to browsers, desktops and the registry store.
#include <string_view>

namespace control
{

// The native-messaging host's name as browsers look it up.
inline constexpr std::string_view kHostName = "com.velmora.launch_control";
// The extension allowed to talk to the host: its id in Chromium (fixed by the public key in the
// extension's manifest) and in Firefox.
inline constexpr std::string_view kChromiumExtensionOrigin =
    "chrome-extension://lcbmkngeeajnhhohijfdjaobgonickhh/";
inline constexpr std::string_view kFirefoxExtensionId = "launch-control@velmora.example";

inline constexpr std::wstring_view kUrlScheme = L"velmora-launch";
inline constexpr std::wstring_view kDesktopEntryName = L"velmora-launch.desktop";

// The control's class key; its InprocServer32 key's default value is the registered location.
inline constexpr std::wstring_view kClassKey =
    L"Software\\Classes\\CLSID\\{5B0D3C71-8A4E-4F2B-9C6D-2E7A1F40B9D3}";
inline constexpr std::wstring_view kLocationKey =
    L"Software\\Classes\\CLSID\\{5B0D3C71-8A4E-4F2B-9C6D-2E7A1F40B9D3}\\InprocServer32";

} // namespace control
