#pragma once
// A short description of this computer for the web launch control: processor, system, memory,
// graphics, display, sound and disks, read from the kernel's files (/proc, /sys) and the
// distribution's os-release. Everything is read below a root folder, so a test can lay out a fake
// /proc and /sys; the sizes of file systems come from a query the caller may replace.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::sysinfo
{

struct sDiskFacts
{
    // Where the file system is mounted (the stand-in for a drive letter).
    std::wstring mountPoint;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

struct sMachineFacts
{
    // "model name (N CPUs)"
    std::wstring processor;
    // "PRETTY_NAME (Linux 6.1.0-18-amd64)"
    std::wstring operatingSystem;
    // "8192MB RAM", the shape the formatting of the control expects
    std::wstring memory;
    // The newest graphics API version a driver offers ("Vulkan 1.3.250"), or empty.
    std::wstring graphicsApi;
    // The first graphics adapter, when there is one.
    bool hasDisplayDevice = false;
    std::wstring displayDescription;
    std::wstring displayMemory;
    std::wstring displayMode;
    // Sound cards in the kernel's order.
    std::vector<std::wstring> soundDevices;
    // Mounted file systems that live on a device, in mount order, each device once.
    std::vector<sDiskFacts> disks;
};

// Free (for this user) and total bytes of the file system mounted at mountPoint.
using DiskSpaceQuery =
    std::function<bool(const std::wstring& mountPoint, uint64_t& freeBytes, uint64_t& totalBytes)>;

bool QueryDiskSpace(const std::wstring& mountPoint, uint64_t& freeBytes, uint64_t& totalBytes);

// Reads the facts below root ("" or "/" for this system). False when the processor cannot be
// read: without /proc nothing else can be trusted either.
bool ReadMachineFacts(const std::wstring& root, const DiskSpaceQuery& space, sMachineFacts& out);

} // namespace platform::sysinfo
