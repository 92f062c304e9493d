/*
 * Builds display text describing the machine by reading kernel and system files under a root
 * folder: processor, operating system, memory, Vulkan version, first graphics adapter, sound cards
 * and mounted disks. ReadMachineFacts puts that root in front of every path and runs each reader
 * in turn into a local sMachineFacts. It copies that result to the caller only at the end. Only an
 * unreadable processor list fails the whole call; every other reader just leaves its fields unset
 * when its file is missing. Disk sizes come from a query the caller passes in, and QueryDiskSpace
 * is one built on statvfs.
 */
#include "platform/sysinfo/MachineFacts.h"

#include "platform/fs/FileSystem.h"
#include "platform/linux/fs/KernelFile.h"
#include "platform/text/TextCodec.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace platform::sysinfo
{
namespace
{

bool ReadText(const std::string& path, std::string& out)
{
    return fs::ReadKernelFile(path, out);
}

std::string Trim(std::string_view text)
{
    // Blanks, tabs and line ends are cut from both ends, so "  x86_64\n" gives "x86_64"; an
    // all-blank text gives an empty string.
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string FirstLine(const std::string& path)
{
    std::string text;
    if (!ReadText(path, text)) return {};
    // With no newline, find gives npos and substr keeps the whole text; an unreadable file gives
    // an empty string, which the callers treat as absent.
    return Trim(text.substr(0, text.find('\n')));
}

std::wstring Wide(const std::string& text)
{
    return text::Utf8ToWide(text);
}

bool ReadProcessor(const std::string& root, std::wstring& out)
{
    std::string text;
    if (!ReadText(root + "/proc/cpuinfo", text)) return false;
    std::string name;
    int count = 0;
    for (const std::string& line : Lines(text))
    {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        // Each "processor" line starts one logical CPU, so eight of them give "(8 CPUs)".
        if (key == "processor") ++count;
        // x86 names the model; other architectures use one of the other keys.
        if (name.empty() &&
            (key == "model name" || key == "Model" || key == "cpu model" || key == "Hardware"))
            name = value;
    }
    // A file with no processor lines is still reported as one CPU; this reader fails only when the
    // file cannot be read at all.
    if (count == 0) count = 1;
    if (name.empty()) name = "Unknown processor";
    out = Wide(name + " (" + std::to_string(count) + (count == 1 ? " CPU)" : " CPUs)"));
    return true;
}

std::string OsReleaseValue(const std::string& text, const std::string& key)
{
    for (const std::string& line : Lines(text))
    {
        // rfind from position 0 tests for a prefix, so the key NAME does not match a PRETTY_NAME=
        // line.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = Trim(line.substr(key.size() + 1));
        // One pair of matching quotes is stripped: NAME="Example OS" gives Example OS, but a value
        // opening with one kind of quote and closing with the other is kept as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::wstring ReadOperatingSystem(const std::string& root)
{
    std::string release;
    // The /usr/lib copy is read only when /etc has none; with neither, both names stay empty and
    // only the kernel text is returned.
    if (!ReadText(root + "/etc/os-release", release)) ReadText(root + "/usr/lib/os-release", release);
    std::string name = OsReleaseValue(release, "PRETTY_NAME");
    if (name.empty()) name = OsReleaseValue(release, "NAME");
    std::string kernel = FirstLine(root + "/proc/sys/kernel/ostype");
    std::string version = FirstLine(root + "/proc/sys/kernel/osrelease");
    if (kernel.empty()) kernel = "Linux";
    std::string kernelText = version.empty() ? kernel : kernel + " " + version;
    if (name.empty()) return Wide(kernelText);
    // For example, a PRETTY_NAME of Example OS with ostype Linux and osrelease 6.1.0 gives
    // "Example OS (Linux 6.1.0)".
    return Wide(name + " (" + kernelText + ")");
}

std::wstring ReadMemory(const std::string& root)
{
    std::string text;
    if (!ReadText(root + "/proc/meminfo", text)) return {};
    for (const std::string& line : Lines(text))
    {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        // strtoull skips the blanks after the 9-character "MemTotal:" and stops at " kB", so
        // "MemTotal: 16318484 kB" gives 16318484 / 1024 = 15936MB RAM, rounded down.
        unsigned long long kib = std::strtoull(line.c_str() + 9, nullptr, 10);
        return Wide(std::to_string(kib / 1024) + "MB RAM");
    }
    return {};
}

// Vulkan drivers announce themselves with a small JSON file naming the API version they offer.
std::wstring ReadGraphicsApi(const std::string& root)
{
    std::string best;
    std::vector<int> bestParts;
    // Both folders are searched, and the highest version across all their files wins.
    for (const char* folder : {"/usr/share/vulkan/icd.d", "/etc/vulkan/icd.d"})
    {
        std::vector<fs::sDirEntry> entries;
        if (!fs::ListDirectory(Wide(root + folder), entries)) continue;
        for (const fs::sDirEntry& entry : entries)
        {
            std::string text;
            if (!ReadText(root + folder + "/" + text::WideToUtf8(entry.name), text)) continue;
            size_t key = text.find("\"api_version\"");
            if (key == std::string::npos) continue;
            // The version is the first quoted string after the colon that follows the key; a file
            // without one is skipped.
            size_t open = text.find('"', text.find(':', key));
            size_t close = open == std::string::npos ? open : text.find('"', open + 1);
            if (close == std::string::npos) continue;
            std::string version = text.substr(open + 1, close - open - 1);
            std::vector<int> parts;
            std::istringstream in(version);
            for (std::string part; std::getline(in, part, '.');)
                parts.push_back(std::atoi(part.c_str()));
            // Versions compare part by part as numbers: "1.10.0" gives {1,10,0}, which beats
            // {1,9,0} from "1.9.0", though text order would pick the latter.
            if (best.empty() || parts > bestParts)
            {
                best = version;
                bestParts = parts;
            }
        }
    }
    return best.empty() ? std::wstring() : Wide("Vulkan " + best);
}

std::string VendorName(const std::string& id)
{
    static const std::pair<const char*, const char*> kVendors[] = {
        {"0x8086", "Intel"}, {"0x1002", "AMD"},    {"0x10de", "NVIDIA"},    {"0x1af4", "Virtio"},
        {"0x1234", "QEMU"},  {"0x15ad", "VMware"}, {"0x1414", "Microsoft"}, {"0x80ee", "VirtualBox"},
    };
    for (const auto& [key, name] : kVendors)
        if (id == key) return name;
    return "Graphics adapter";
}

// "card0", "card1", ... in number order; connectors ("card0-HDMI-A-1") are not adapters.
std::vector<std::string> Adapters(const std::string& drm)
{
    std::vector<fs::sDirEntry> entries;
    std::vector<std::string> cards;
    if (!fs::ListDirectory(Wide(drm), entries)) return cards;
    for (const fs::sDirEntry& entry : entries)
    {
        std::string name = text::WideToUtf8(entry.name);
        // A bare "card" fails the length test, and any suffix holding a non-digit, such as
        // "card0-DP-1", fails the digit test.
        if (name.size() > 4 && name.rfind("card", 0) == 0 &&
            name.find_first_not_of("0123456789", 4) == std::string::npos)
            cards.push_back(name);
    }
    // Sorting by the number after "card" puts card10 after card2, where text order would put it
    // first.
    std::sort(cards.begin(), cards.end(),
              [](const std::string& a, const std::string& b)
              { return std::atoi(a.c_str() + 4) < std::atoi(b.c_str() + 4); });
    return cards;
}

void ReadDisplay(const std::string& root, sMachineFacts& out)
{
    const std::string drm = root + "/sys/class/drm";
    std::vector<std::string> cards = Adapters(drm);
    // Without an adapter, no display field is set at all.
    if (cards.empty()) return;
    const std::string card = drm + "/" + cards.front();
    out.hasDisplayDevice = true;

    std::string vendor = FirstLine(card + "/device/vendor");
    std::string device = FirstLine(card + "/device/device");
    std::string driver;
    std::string uevent;
    if (ReadText(card + "/device/uevent", uevent))
        for (const std::string& line : Lines(uevent))
            if (line.rfind("DRIVER=", 0) == 0) driver = Trim(line.substr(7));
    std::string description = VendorName(vendor);
    // The ids read like "0x1002"; substr(2) drops the prefix, so vendor "0x1002", device "0xabcd"
    // and DRIVER=foo give "AMD [1002:abcd] (foo)".
    if (vendor.size() > 2 && device.size() > 2)
        description += " [" + vendor.substr(2) + ":" + device.substr(2) + "]";
    if (!driver.empty()) description += " (" + driver + ")";
    out.displayDescription = Wide(description);

    std::string vram = FirstLine(card + "/device/mem_info_vram_total");
    if (!vram.empty())
        out.displayMemory = Wide(std::to_string(std::strtoull(vram.c_str(), nullptr, 10) >> 20) + " MB");

    // The mode of the first connected output of that adapter: its preferred mode comes first.
    std::vector<fs::sDirEntry> entries;
    fs::ListDirectory(Wide(drm), entries);
    std::vector<std::string> connectors;
    for (const fs::sDirEntry& entry : entries)
    {
        std::string name = text::WideToUtf8(entry.name);
        // Connector names start with the adapter's name and a dash; after sorting, the first
        // connected one in name order supplies the mode.
        if (name.rfind(cards.front() + "-", 0) == 0) connectors.push_back(name);
    }
    std::sort(connectors.begin(), connectors.end());
    for (const std::string& connector : connectors)
    {
        if (FirstLine(drm + "/" + connector + "/status") != "connected") continue;
        // Only the first line of the modes file is used, and "1920x1080" becomes "1920 x 1080".
        std::string mode = FirstLine(drm + "/" + connector + "/modes");
        size_t x = mode.find('x');
        if (x == std::string::npos) continue;
        out.displayMode = Wide(mode.substr(0, x) + " x " + mode.substr(x + 1));
        break;
    }
}

// Lines of the form " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"; the continuation lines
// below them are the bus address.
void ReadSound(const std::string& root, sMachineFacts& out)
{
    std::string text;
    if (!ReadText(root + "/proc/asound/cards", text)) return;
    for (const std::string& line : Lines(text))
    {
        std::string trimmed = Trim(line);
        // Card lines start with a card number and hold a bracket; trimmed continuation lines start
        // with a letter and are skipped.
        if (trimmed.empty() || trimmed[0] < '0' || trimmed[0] > '9' || trimmed.find('[') == std::string::npos)
            continue;
        size_t dash = trimmed.find(" - ");
        // A card line without " - " still adds an entry, an empty one, so the list keeps one item
        // per card line.
        out.soundDevices.push_back(dash == std::string::npos ? std::wstring()
                                                             : Wide(Trim(trimmed.substr(dash + 3))));
    }
}

// Mount tables write a space as "\040" (and tab, newline, backslash the same way).
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i)
    {
        // A backslash followed by three octal digits becomes the one byte they encode, so
        // "/mnt/my\040disk" gives "/mnt/my disk"; anything else is copied unchanged.
        bool octal = field[i] == '\\' && i + 3 < field.size();
        for (size_t k = 1; octal && k <= 3; ++k)
            octal = field[i + k] >= '0' && field[i + k] <= '7';
        if (octal)
        {
            out += char(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        }
        else
        {
            out += field[i];
        }
    }
    return out;
}

void ReadDisks(const std::string& root, const DiskSpaceQuery& space, sMachineFacts& out)
{
    // Only file system types that need a device count: no proc, tmpfs, overlay or cgroup.
    std::string filesystems;
    // A type counts as real when its line lacks the nodev mark; if the file cannot be read, the
    // set stays empty and no disk is listed.
    std::set<std::string> realTypes;
    if (ReadText(root + "/proc/filesystems", filesystems))
        for (const std::string& line : Lines(filesystems))
            if (!line.empty() && line.rfind("nodev", 0) != 0) realTypes.insert(Trim(line));

    std::string mounts;
    if (!ReadText(root + "/proc/self/mounts", mounts)) return;
    std::set<std::string> seenDevices;
    for (const std::string& line : Lines(mounts))
    {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        // Each device is listed once, at the first mount line that names it, so later mounts of
        // the same device add nothing.
        if (!realTypes.count(type) || !seenDevices.insert(device).second) continue;
        sDiskFacts disk;
        disk.mountPoint = Wide(UnescapeMountField(mountPoint));
        // A failed size query still lists the disk, with both sizes set to zero.
        if (space && !space(disk.mountPoint, disk.freeBytes, disk.totalBytes))
            disk.freeBytes = disk.totalBytes = 0;
        out.disks.push_back(disk);
    }
}

} // namespace

bool QueryDiskSpace(const std::wstring& mountPoint, uint64_t& freeBytes, uint64_t& totalBytes)
{
    struct statvfs info
    {
    };
    if (::statvfs(fs::NativePath(mountPoint).c_str(), &info) != 0) return false;
    // f_bavail counts only the blocks open to unprivileged users, and each block is f_frsize
    // bytes: 1000 blocks of 4096 give 4096000 bytes.
    freeBytes = uint64_t(info.f_bavail) * info.f_frsize;
    totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    return true;
}

bool ReadMachineFacts(const std::wstring& root, const DiskSpaceQuery& space, sMachineFacts& out)
{
    // An empty root or "/" reads the running system; any other root is put in front of every path,
    // with trailing slashes cut so "/x/" and "/proc" join as "/x/proc".
    std::string base = root.empty() || root == L"/" ? std::string() : fs::NativePath(root);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    sMachineFacts facts;
    if (!ReadProcessor(base, facts.processor)) return false;
    facts.operatingSystem = ReadOperatingSystem(base);
    facts.memory = ReadMemory(base);
    facts.graphicsApi = ReadGraphicsApi(base);
    ReadDisplay(base, facts);
    ReadSound(base, facts);
    ReadDisks(base, space, facts);
    // out is written only on success, so a failed call leaves the caller's facts as they were.
    out = std::move(facts);
    return true;
}

} // namespace platform::sysinfo
