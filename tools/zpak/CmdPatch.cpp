// "patch": one patch run of a game folder against patch server URLs, with progress and a summary.
#include "launcher/app/LauncherLog.h"
#include "launcher/patch/Downloader.h"
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/PakAccess.h"
#include "tools/zpak/Printable.h"
#include "tools/zpak/Progress.h"
#include "tools/zpak/Signing.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/file/ResumableCopy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace zpak_cli
{
namespace
{
// Removes "--name VALUE" from args; the value, or nullopt when the option is absent. A missing
// value leaves the option in place, so the argument count check refuses the line.
std::optional<std::string> TakeOption(Args& args, const std::string& name)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

// "500k" -> 512000; digits with an optional k, m or g (1024-based). false for anything else.
bool ParseRate(const std::string& text, int64_t& rate)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 12 || text.size() - digits > 1) return false;
    rate = std::stoll(text.substr(0, digits));
    if (digits < text.size())
    {
        switch (text[digits])
        {
        case 'k':
        case 'K':
            rate <<= 10;
            break;
        case 'm':
        case 'M':
            rate <<= 20;
            break;
        case 'g':
        case 'G':
            rate <<= 30;
            break;
        default:
            return false;
        }
    }
    return true;
}

// ", 12.3 MB/s, 0:42 left" from the bytes done of total after elapsed; "" before there is a rate.
std::string RateAndTimeLeft(uint64_t done, uint64_t total, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0 || done == 0) return {};
    const double rate = static_cast<double>(done) / seconds;
    const uint64_t left = total > done ? static_cast<uint64_t>(static_cast<double>(total - done) / rate) : 0;
    // Below 1 MB/s (a limited rate, a slow line) in kB/s, where one decimal of MB/s would show 0.0.
    char speed[32];
    if (rate >= 1e6)
        std::snprintf(speed, sizeof speed, "%.1f MB/s", rate / 1e6);
    else
        std::snprintf(speed, sizeof speed, "%.0f kB/s", rate / 1e3);
    char text[80];
    std::snprintf(text, sizeof text, ", %s, %llu:%02llu left", speed,
                  static_cast<unsigned long long>(left / 60), static_cast<unsigned long long>(left % 60));
    return text;
}

bool ParseConnections(const std::string& text, int& connections)
{
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    connections = std::stoi(text);
    return connections >= 1 && connections <= 16;
}
} // namespace

int CmdPatch(const Args& arguments)
{
    Args args = arguments;
    const bool wait = TakeWaitFlag(args);
    int connections = CDownloader::kDefaultConnections;
    if (auto value = TakeOption(args, "--connections"); value && !ParseConnections(*value, connections))
        return 2;
    int64_t rate = 0;
    if (auto value = TakeOption(args, "--limit-rate"); value && !ParseRate(*value, rate)) return 2;
    std::optional<ZP::sPublicKey> key;
    if (auto value = TakeOption(args, "--public-key"))
    {
        key.emplace();
        if (LoadPublicKeyFile(*value, *key) != ZP::kResultOk) return 1;
    }
    auto verify = std::find(args.begin(), args.end(), std::string("--verify"));
    const bool verifyAll = verify != args.end();
    if (verifyAll) args.erase(verify);
    if (args.size() < 3 || (args.size() - 3) % 2 != 0) return 2;
    CDownloader downloader;
    downloader.SetWaitForLock(wait);
    downloader.SetConnections(connections);
    if (key) downloader.SetPublicKey(*key);
    ZP::sTransferLimits limits = ZP::GetTransferLimits();
    limits.rateLimit = rate;
    ZP::SetTransferLimits(limits);
    // Every stored file is read back before comparing, so damage nobody listed is fetched again.
    downloader.GetRepairUtil().SetVerifyAlways(verifyAll);
    downloader.AddUrl(platform::text::Utf8ToWide(args[0]));
    for (size_t i = 3; i + 1 < args.size(); i += 2)
    {
        if (args[i] != "--url") return 2;
        downloader.AddUrl(platform::text::Utf8ToWide(args[i + 1]));
    }
    std::wstring game =
        ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(platform::text::Utf8ToWide(args[1])));
    std::wstring pak = platform::text::Utf8ToWide(args[2]);
    ZP::CreateFolderTree(game);
    // The run's lines go to the game folder's log, as the launcher's go beside the launcher.
    SetupLauncherLogIn(game);

    auto start = std::chrono::steady_clock::now();
    int r;
    {
        CProgressLine files("files");
        uint64_t totalBytes = 0;
        downloader.Hooks().fileCountProgress = [&](uint32_t total, uint32_t done)
        {
            if (totalBytes == 0)
                for (size_t i = 0; i < downloader.DownloadList().Count(); ++i)
                    if (const ZP::CFileInfo* record = downloader.DownloadList().At(i))
                        totalBytes += record->base.size;
            files.SetSuffix(RateAndTimeLeft(downloader.DownloadedBytes(), totalBytes,
                                            std::chrono::steady_clock::now() - start));
            files.Update(done, total);
        };
        r = downloader.Run(game, pak);
        downloader.Hooks().fileCountProgress = nullptr;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint32_t files = downloader.DownloadCount();
    uint64_t bytes = downloader.DownloadedBytes();
    std::printf("downloaded %u files, %llu bytes, %u removed, in %.2f s (%.1f MB/s)\n", files,
                static_cast<unsigned long long>(bytes), downloader.DeleteCount(), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
    for (const std::wstring& name : downloader.RefusedNames())
        std::fprintf(stderr, "refused server file name: %s\n", PrintableName(name).c_str());
    std::wstring subject = downloader.FailedSubject();
    downloader.Reset();
    return r == ZP::kResultOk ? 0 : PrintError(r, subject);
}

} // namespace zpak_cli
