#pragma once
// How programs make themselves known to the desktop and the browsers of the running system: on
// Linux through files in well-known folders (freedesktop entries, mimeapps.list, host manifests in
// each browser's folder), on Windows through keys of the registry that name those files.
namespace platform::shell
{

enum class eDesktopConventions
{
    FreeDesktopFiles,
    RegistryKeys,
};

constexpr eDesktopConventions RunningDesktopConventions()
{
#ifdef _WIN32
    return eDesktopConventions::RegistryKeys;
#else
    return eDesktopConventions::FreeDesktopFiles;
#endif
}

} // namespace platform::shell
