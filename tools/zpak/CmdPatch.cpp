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
#include "zpak/common/TransferRate.h"
#include "zpak/file/ResumableCopy.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace zpak_cli
{
namespace
{
// "500k" -> 512000; digits with an optional k, m or g (1024-based). false for anything else.
bool ParseRate(const std::string& text, int64_t& rate)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // Only one suffix character may follow the digits. At most 12 digits keeps std::stoll below
    // 10^12, so it cannot throw.
    if (digits == 0 || digits > 12 || text.size() - digits > 1) return false;
    rate = std::stoll(text.substr(0, digits));
    if (digits < text.size())
    {
        switch (text[digits])
        {
        case 'k':
        case 'K':
            // "500k" gives 500 << 10 = 512000.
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

bool ParseConnections(const std::string& text, int& connections)
{
    // Only one or two plain digits pass, so std::stoi cannot overflow and "+3" or "-1" fail here;
    // "0" and "17" to "99" fail the range check below.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    connections = std::stoi(text);
    return connections >= 1 && connections <= 16;
}
} // namespace

// Reads the options into the downloader, adds Operand(0) and then every --url as patch URLs, runs
// one patch of the game folder in Operand(1) with the pak in Operand(2), and prints a summary
// line, any refused server names, and the error if the run failed.
int CmdPatch(const CCommandLine& line)
{
    const bool wait = line.Has("--wait");
    int connections = CDownloader::kDefaultConnections;
    // Without --connections the downloader keeps kDefaultConnections; a bad value is a usage
    // error.
    if (auto value = line.Value("--connections"); value && !ParseConnections(*value, connections))
        return UsageError("--connections " + *value + ": not a number from 1 to 16");
    int64_t rate = 0;
    if (auto value = line.Value("--limit-rate"); value && !ParseRate(*value, rate))
        return UsageError("--limit-rate " + *value + ": not a rate (digits with an optional k, m or g)");
    std::optional<ZP::sPublicKey> key;
    if (auto value = line.Value("--public-key"))
    {
        key.emplace();
        // A key file that cannot be loaded ends the command with 1 before anything is downloaded.
        if (LoadPublicKeyFile(*value, *key) != ZP::kResultOk) return 1;
    }
    const bool verifyAll = line.Has("--verify");
    CDownloader downloader;
    downloader.SetWaitForLock(wait);
    downloader.SetConnections(connections);
    if (key) downloader.SetPublicKey(*key);
    // The limits are read, changed only in rateLimit and written back, so the other limits keep
    // their values; without --limit-rate the rate written is 0.
    ZP::sTransferLimits limits = ZP::GetTransferLimits();
    limits.rateLimit = rate;
    ZP::SetTransferLimits(limits);
    // Every stored file is read back before comparing, so damage nobody listed is fetched again.
    downloader.GetRepairUtil().SetVerifyAlways(verifyAll);
    downloader.AddUrl(platform::text::Utf8ToWide(line.Operand(0)));
    for (const std::string& url : line.Values("--url"))
        downloader.AddUrl(platform::text::Utf8ToWide(url));
    std::wstring game =
        ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(platform::text::Utf8ToWide(line.Operand(1))));
    std::wstring pak = platform::text::Utf8ToWide(line.Operand(2));
    // The folder is created first so that the log can be set up inside it.
    ZP::CreateFolderTree(game);
    // The run's lines go to the game folder's log, as the launcher's go beside the launcher.
    SetupLauncherLogIn(game);

    auto start = std::chrono::steady_clock::now();
    int r;
    {
        CProgressLine files("files");
        // Inside this block rate is the transfer meter and hides the --limit-rate value above.
        ZP::CTransferRate rate;
        // Measured from the run's start: the first file's line already tells a rate.
        rate.Update(0, 0);
        downloader.Hooks().fileCountProgress = [&](uint32_t total, uint32_t done)
        {
            // The suffix is set before Update, so the line drawn for this count already carries
            // the new rate and time left.
            files.SetSuffix(ZP::RateAndTimeLeftText(
                rate.Update(downloader.DownloadedBytes(), downloader.PlannedBytes())));
            files.Update(done, total);
        };
        r = downloader.Run(game, pak);
        // The hook captures files and rate by reference, and both end with this block, so it is
        // cleared first.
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
    // The failed subject is copied before Reset; when it is empty, the error names the game folder
    // instead.
    std::wstring subject = downloader.FailedSubject();
    downloader.Reset();
    return r == ZP::kResultOk ? 0 : PrintError(r, "patch", subject.empty() ? game : subject);
}

} // namespace zpak_cli
