// "fetch": a resumable download straight to disk, with progress on stderr.
#include "launcher/info/HttpDownloader.h"
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/Progress.h"
#include "zpak/message/ResultCodes.h"

namespace zpak_cli
{

// Downloads the URL in Operand(0) to the local path in Operand(1) and turns any result other than
// kResultOk into the exit code PrintError gives.
int CmdFetch(const CCommandLine& line)
{
    std::wstring url = platform::text::Utf8ToWide(line.Operand(0));
    std::wstring path = platform::text::Utf8ToWide(line.Operand(1));
    int r;
    {
        // The inner block ends the progress line and the downloader before the result is reported
        // below.
        CProgressLine progress;
        progress.AttachByteHook();
        IHttpDownloader downloader;
        // The downloader's third out-value is not read.
        uint32_t unused = 0;
        r = downloader.DownloadDirectFileToLocalFile(url.c_str(), path.c_str(), &unused);
    }
    return r == ZP::kResultOk ? 0 : PrintError(r, "download", url + L" to " + path);
}

} // namespace zpak_cli
