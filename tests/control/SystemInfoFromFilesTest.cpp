// Linux only: on Windows a placeholder says why (see the reason below).
#ifndef _WIN32
// The collector over the kernel's files, laid out in a fake root.
#include "control/SystemInfoCollector.h"
#include "platform/sysinfo/MachineFacts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{

// Two processor blocks share one model name; the expected text names the model once and counts the
// blocks, giving "(2 CPUs)".
const char* const kCpuInfo = "processor\t: 0\nmodel name\t: Test Core i5 @ 3.00GHz\nflags\t\t: fpu\n\n"
                             "processor\t: 1\nmodel name\t: Test Core i5 @ 3.00GHz\n\n";
// Lines marked nodev are pseudo file systems; ext4, vfat and xfs are the real ones, so proc and
// tmpfs mounts stay out of the disk text.
const char* const kFilesystems = "nodev\tsysfs\nnodev\tproc\nnodev\ttmpfs\n\text4\n\tvfat\n\txfs\n";
// Two real file systems, a second mount of the first device, a pseudo one, an empty card reader.
const char* const kMounts = "proc /proc proc rw 0 0\n"
                            "/dev/sda2 / ext4 rw 0 0\n"
                            "tmpfs /run tmpfs rw 0 0\n"
                            "/dev/sdb1 /srv/game\\040data xfs rw 0 0\n"
                            "/dev/sda2 /var/lib/bind ext4 rw 0 0\n"
                            "/dev/mmcblk0p1 /media/card vfat rw 0 0\n";
// Each card takes two lines; the expected text names only the first card, by the part after " - "
// on its first line.
const char* const kSoundCards = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                " 1 [Device         ]: USB-Audio - USB Audio Device\n"
                                "                      Generic USB Audio at usb-0000:00:14.0-2, full speed\n";

// Writes every file the collector reads, under the temp root instead of the real system.
// memTotalKb lets a test pick the memory: 8388608 kB is 8192 MB, which the expected text shows as
// "8 GB".
void WriteFakeRoot(const testsupport::TempDir& root, const std::string& memTotalKb)
{
    root.WriteFile(L"proc/cpuinfo", kCpuInfo);
    // Only MemTotal reaches the text; MemFree is there so that a reader taking the wrong field
    // would give a different number.
    root.WriteFile(L"proc/meminfo", "MemTotal:       " + memTotalKb + " kB\nMemFree:         1000 kB\n");
    root.WriteFile(L"proc/sys/kernel/ostype", "Linux\n");
    root.WriteFile(L"proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    // The expected system text is PRETTY_NAME followed by ostype and osrelease in parentheses;
    // NAME is not used.
    root.WriteFile(L"etc/os-release",
                   "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    root.WriteFile(L"proc/filesystems", kFilesystems);
    root.WriteFile(L"proc/self/mounts", kMounts);
    root.WriteFile(L"proc/asound/cards", kSoundCards);
    root.WriteFile(L"usr/share/vulkan/icd.d/intel_icd.x86_64.json",
                   "{\"ICD\": {\"library_path\": \"x.so\", \"api_version\": \"1.3.250\"}}");
    // Of the two manifests the expected text names 1.3.250, not this file's 1.1.2.
    root.WriteFile(L"usr/share/vulkan/icd.d/lvp_icd.x86_64.json", "{\"ICD\": {\"api_version\": \"1.1.2\"}}");
    // Three adapters listed out of order; only card0 counts, and only its connected output.
    for (const wchar_t* card : {L"card10", L"card1", L"card0"})
    {
        // card10 and card1 get another vendor. The expected "[8086:3e9b] (i915)" shows the ids
        // without "0x" and the driver from uevent, all taken from card0 whatever order the folders
        // are listed in.
        std::wstring base = std::wstring(L"sys/class/drm/") + card;
        root.WriteFile(base + L"/device/vendor", card == std::wstring(L"card0") ? "0x8086\n" : "0x10de\n");
        root.WriteFile(base + L"/device/device", "0x3e9b\n");
        root.WriteFile(base + L"/device/uevent", "DRIVER=i915\nPCI_CLASS=30000\n");
    }
    // In bytes: 2147483648 / 1048576 = 2048, hence "2048 MB".
    root.WriteFile(L"sys/class/drm/card0/device/mem_info_vram_total", "2147483648\n");
    // As in sysfs, the class folder holds links to the device's own folder.
    std::filesystem::create_directories(root.NativePath() + "/sys/devices");
    // card0 is moved under sys/devices and linked back, so the reader has to follow a directory
    // symlink. The link target is relative to sys/class/drm.
    std::filesystem::rename(root.NativePath() + "/sys/class/drm/card0",
                            root.NativePath() + "/sys/devices/card0");
    std::filesystem::create_directory_symlink("../../devices/card0",
                                              root.NativePath() + "/sys/class/drm/card0");
    // A disconnected output with no modes: it must not give the display text.
    root.WriteFile(L"sys/class/drm/card0-DP-1/status", "disconnected\n");
    root.WriteFile(L"sys/class/drm/card0-DP-1/modes", "");
    root.WriteFile(L"sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    // The first mode of the connected output becomes "2560 x 1440".
    root.WriteFile(L"sys/class/drm/card0-HDMI-A-1/modes", "2560x1440\n1920x1080\n");
    // Connected but on card1, so its 800x600 never appears.
    root.WriteFile(L"sys/class/drm/card1-HDMI-A-2/status", "connected\n");
    root.WriteFile(L"sys/class/drm/card1-HDMI-A-2/modes", "800x600\n");
}

// root is captured by reference and must outlive the collector. reads, when given, counts each
// call of the source, so a test can see how often facts are read.
control::MachineFactsSource FromRoot(const testsupport::TempDir& root, int* reads = nullptr)
{
    // Free and total bytes by mount point. "/srv/game data" only matches once the reader turns
    // "\040" in mounts into a space. /media/card reports 0 of 0 and is left out of the expected
    // text.
    std::map<std::wstring, std::pair<uint64_t, uint64_t>> sizes = {
        {L"/", {120ull << 30, 238ull << 30}},
        {L"/srv/game data", {500ull << 20, 900ull << 20}},
        {L"/media/card", {0, 0}},
    };
    return [&root, sizes, reads](platform::sysinfo::sMachineFacts& facts)
    {
        if (reads) ++*reads;
        return platform::sysinfo::ReadMachineFacts(
            root.Path(),
            [sizes](const std::wstring& mount, uint64_t& free, uint64_t& total)
            {
                auto it = sizes.find(mount);
                // Mounts without an entry, such as /var/lib/bind, get no size.
                if (it == sizes.end()) return false;
                free = it->second.first;
                total = it->second.second;
                return true;
            },
            facts);
    };
}

} // namespace

TEST(SystemInfoFromFiles, NineTextsFromAFakeProcAndSys)
{
    testsupport::TempDir root;
    WriteFakeRoot(root, "8388608");
    int reads = 0;
    control::CSystemInfoCollector collector(FromRoot(root, &reads));

    std::wstring info;
    // Nine fields joined by '^': CPU, system, memory, graphics API, adapter, video memory, display
    // mode, disks, sound.
    ASSERT_TRUE(collector.GetSystemInfo(L"PC", info));
    EXPECT_EQ(info,
              L"Test Core i5 @ 3.00GHz (2 CPUs)^Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)^8 GB^"
              L"Vulkan 1.3.250^Intel [8086:3e9b] (i915)^2048 MB^2560 x 1440^"
              L"/ (120GB/238GB)/srv/game data (500MB/900MB)^HDA Intel PCH");
    // Names are matched by case: "cpu" is known to no field and yields true with an empty text.
    ASSERT_TRUE(collector.GetSystemInfo(L"cpu", info));
    EXPECT_EQ(info, L"");
    // The second call reuses the facts the first one read.
    EXPECT_EQ(reads, 1);
}

TEST(SystemInfoFromFiles, SmallMemoryKeepsItsTextAndMissingPartsStayEmpty)
{
    testsupport::TempDir root;
    // No model name line, so the processor is "Unknown processor" and the single block gives "(1
    // CPU)".
    root.WriteFile(L"proc/cpuinfo", "processor : 0\n");
    root.WriteFile(L"proc/meminfo", "MemTotal: 524288 kB\n");
    control::CSystemInfoCollector collector(FromRoot(root));
    std::wstring info;
    ASSERT_TRUE(collector.GetSystemInfo(L"PC", info));
    // 524288 kB is 512 MB, below a whole GB, so the memory text keeps its own form. Every file not
    // written leaves its field empty, six in all.
    EXPECT_EQ(info, L"Unknown processor (1 CPU)^Linux^512MB RAM^^^^^^");
}

TEST(SystemInfoFromFiles, NoProcessorInformationIsAFailedCollection)
{
    testsupport::TempDir root;
    control::CSystemInfoCollector collector(FromRoot(root));
    std::wstring info = L"untouched";
    // Without cpuinfo the collection fails, and the output string keeps its old value.
    EXPECT_FALSE(collector.GetSystemInfo(L"CPU", info));
    EXPECT_EQ(info, L"untouched");
}

#else
#include <gtest/gtest.h>

TEST(SystemInfoFromFilesWindows, LinuxOnly)
{
    GTEST_SKIP() << "these tests lay out a fake /proc and /sys; on Windows the facts come from the system's "
                    "own queries";
}
#endif
