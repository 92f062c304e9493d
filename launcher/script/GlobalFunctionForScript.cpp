// The global functions the scripts call, in the script API's order (about 580 lines): they share
// the host's connector, code page and stop flag.
#include "launcher/script/GlobalFunctionForScript.h"

#include "launcher/app/Components.h"
#include "launcher/app/LauncherScript.h"
#include "launcher/app/UpdaterStopFlag.h"
#include "launcher/info/HttpDownloader.h"
#include "launcher/process/StartProcess.h"
#include "launcher/script/ExecuteWrapper.h"
#include "launcher/script/InterMessageQueue.h"
#include "launcher/script/LuaTinker.h"
#include "launcher/script/RegistryProcess.h"
#include "launcher/script/ScriptLimits.h"
#include "launcher/script/ScriptText.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Environment.h"
#include "platform/process/ProcessList.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
using script_limits::kDownloadBlock;
using script_limits::kEnvironmentChars;

using script_text::ToWide;

// Writes the function's name to the launcher log as a call marker.
void Entry(const wchar_t* name)
{
    ZP::GetLog()->Write(name);
}

// Logs the entry, builds a key object of type Root on the stack, runs fn on it, and closes the key
// before fn's result is returned, so no key stays open after a script call.
template <class Root, class Fn> auto WithKey(const wchar_t* entry, Fn fn)
{
    Entry(entry);
    Root registry;
    auto r = fn(&registry);
    registry.CloseKey();
    return r;
}

// A wide buffer sized to the text: no cut.
std::wstring ToWideWhole(const char* text, unsigned codePage)
{
    // Null gives an empty text rather than a failure; callers check the original pointer
    // themselves.
    return text ? platform::text::MultiByteToWide(text, codePage) : std::wstring();
}

// A new object that the list owns; the script gets a plain pointer to it.
template <class T, class Owned, class... Args>
T* Keep(std::vector<std::unique_ptr<Owned>>& owners, Args... args)
{
    // The object is built from copies of args and then moved into owners, which alone frees it.
    // The raw pointer stays valid while the owner list holds the object.
    auto object = std::make_unique<T>(args...);
    T* view = object.get();
    owners.push_back(std::move(object));
    return view;
}
} // namespace

CGlobalFunctionForScript::CGlobalFunctionForScript() = default;

CGlobalFunctionForScript::~CGlobalFunctionForScript()
{
    // Every queue goes (closing its system queue) before any starter.
    m_queues.clear();
    m_starters.clear();
}

void CGlobalFunctionForScript::SetConnector(CObjectConnector* connector)
{
    // Kept without ownership. The code page, the stop flag, the status callbacks and new starters
    // all read it, and IsUpdaterStopRequested and CodePageOf receive it even when it is null.
    m_connector = connector;
}

unsigned CGlobalFunctionForScript::CodePage() const
{
    return script_text::CodePageOf(m_connector);
}

// Every text result goes through the single ResultBuffer, so each text-returning call overwrites
// what the last one returned; the text is bounded by the buffer's size.
const char* CGlobalFunctionForScript::SetResult(const std::wstring& text)
{
    return script_text::ToBuffer(text, CodePage(), ResultBuffer, sizeof(ResultBuffer));
}

bool CGlobalFunctionForScript::StopRequested() const
{
    // Read on each call, so a stop set in the meantime is seen by the next check.
    return IsUpdaterStopRequested(m_connector);
}

void CGlobalFunctionForScript::SendStatus(const char* function, const char* text)
{
    CLauncherScript* script = m_connector ? m_connector->GetScript() : nullptr;
    lua_State* L = script ? script->GetLuaState() : nullptr;
    // Calls the Lua global named by function. Nothing happens without a connector, a script or a
    // Lua state, or with a null or empty name, so a script may pass an empty name to get no
    // callbacks.
    if (L && function && *function) lua_tinker::call(L, function, text);
}

void CGlobalFunctionForScript::SendProgress(const char* function, uint32_t percent)
{
    CLauncherScript* script = m_connector ? m_connector->GetScript() : nullptr;
    lua_State* L = script ? script->GetLuaState() : nullptr;
    // Same path as SendStatus, with the percent as the single argument.
    if (L && function && *function) lua_tinker::call(L, function, percent);
}

// ---- registry ----------------------------------------------------------------------------------

uint32_t CGlobalFunctionForScript::RegCreateKey_Common(IRegistryProcess* registry, const char* key)
{
    // The key is converted whole with ToWideWhole and logged before the null check, so a null key
    // shows as empty in the log and then returns 0 with no key created.
    std::wstring wideKey = ToWideWhole(key, CodePage());
    ZP::LogF(L"RegCreateKey : %s", wideKey.c_str());
    if (!key) return 0;
    uint32_t r = static_cast<uint32_t>(registry->CreateKey(wideKey.c_str()));
    registry->CloseKey();
    return r;
}

uint32_t CGlobalFunctionForScript::RegGetNumber_Common(IRegistryProcess* registry, const char* key,
                                                       const char* name)
{
    std::wstring wideKey = ToWide(key, CodePage());
    std::wstring wideName = ToWide(name, CodePage());
    ZP::LogF(L"RegGetNumber : %s, %s", wideKey.c_str(), wideName.c_str());
    // A null key or name, or a key that cannot be opened for read, gives kRegNoNumber instead of a
    // stored value.
    if (!key || !name || registry->OpenForRead(wideKey.c_str()) != ZP::kResultOk) return kRegNoNumber;
    return registry->GetNumberValue(wideName.c_str());
}

uint32_t CGlobalFunctionForScript::RegSetNumber_Common(IRegistryProcess* registry, const char* key,
                                                       const char* name, uint32_t value)
{
    std::wstring wideKey = ToWide(key, CodePage());
    std::wstring wideName = ToWide(name, CodePage());
    ZP::LogF(L"RegSetNumber : %s, %s, %d", wideKey.c_str(), wideName.c_str(), static_cast<int>(value));
    // The setters and the delete return 0 for a null argument or for a key that cannot be opened
    // for write; otherwise they return the registry call's own result.
    if (!key || !name || registry->OpenForWrite(wideKey.c_str()) != ZP::kResultOk) return 0;
    return static_cast<uint32_t>(registry->SetNumberValue(wideName.c_str(), value));
}

const char* CGlobalFunctionForScript::RegGetText_Common(IRegistryProcess* registry, const char* key,
                                                        const char* name)
{
    std::wstring wideKey = ToWide(key, CodePage());
    std::wstring wideName = ToWide(name, CodePage());
    ZP::LogF(L"RegGetText : %s, %s", wideKey.c_str(), wideName.c_str());
    // A failed open returns an empty text through ResultBuffer, not nil.
    if (!key || !name || registry->OpenForRead(wideKey.c_str()) != ZP::kResultOk)
        return SetResult(std::wstring());
    return SetResult(registry->GetTextValue(wideName.c_str()));
}

uint32_t CGlobalFunctionForScript::RegSetText_Common(IRegistryProcess* registry, const char* key,
                                                     const char* name, const char* text)
{
    std::wstring wideKey = ToWide(key, CodePage());
    std::wstring wideName = ToWide(name, CodePage());
    std::wstring wideText = ToWide(text, CodePage());
    ZP::LogF(L"RegSetText : %s, %s, %s", wideKey.c_str(), wideName.c_str(), wideText.c_str());
    if (!key || !name || !text || registry->OpenForWrite(wideKey.c_str()) != ZP::kResultOk) return 0;
    return static_cast<uint32_t>(registry->SetTextValue(wideName.c_str(), wideText.c_str()));
}

uint32_t CGlobalFunctionForScript::RegDeleteValue_Common(IRegistryProcess* registry, const char* key,
                                                         const char* name)
{
    std::wstring wideKey = ToWide(key, CodePage());
    std::wstring wideName = ToWide(name, CodePage());
    ZP::LogF(L"RegDeleteValue : %s, %s", wideKey.c_str(), wideName.c_str());
    if (!key || !name || registry->OpenForWrite(wideKey.c_str()) != ZP::kResultOk) return 0;
    return static_cast<uint32_t>(registry->DeleteValue(wideName.c_str()));
}

// The twelve script functions: one key object per call, its key closed before the return.
#define VELMORA_REGISTRY_TRAMPOLINES(Root)                                                                   \
    uint32_t CGlobalFunctionForScript::RegCreateKey_##Root(const char* key)                                  \
    {                                                                                                        \
        return WithKey<IRegistryProcess_##Root>(L"RegCreateKey_" #Root, [&](IRegistryProcess* r)             \
                                                { return RegCreateKey_Common(r, key); });                    \
    }                                                                                                        \
    uint32_t CGlobalFunctionForScript::RegGetNumber_##Root(const char* key, const char* name)                \
    {                                                                                                        \
        return WithKey<IRegistryProcess_##Root>(L"RegGetNumber_" #Root, [&](IRegistryProcess* r)             \
                                                { return RegGetNumber_Common(r, key, name); });              \
    }                                                                                                        \
    uint32_t CGlobalFunctionForScript::RegSetNumber_##Root(const char* key, const char* name,                \
                                                           uint32_t value)                                   \
    {                                                                                                        \
        return WithKey<IRegistryProcess_##Root>(L"RegSetNumber_" #Root, [&](IRegistryProcess* r)             \
                                                { return RegSetNumber_Common(r, key, name, value); });       \
    }                                                                                                        \
    const char* CGlobalFunctionForScript::RegGetText_##Root(const char* key, const char* name)               \
    {                                                                                                        \
        return WithKey<IRegistryProcess_##Root>(L"RegGetText_" #Root, [&](IRegistryProcess* r)               \
                                                { return RegGetText_Common(r, key, name); });                \
    }                                                                                                        \
    uint32_t CGlobalFunctionForScript::RegSetText_##Root(const char* key, const char* name,                  \
                                                         const char* text)                                   \
    {                                                                                                        \
        return WithKey<IRegistryProcess_##Root>(L"RegSetText_" #Root, [&](IRegistryProcess* r)               \
                                                { return RegSetText_Common(r, key, name, text); });          \
    }                                                                                                        \
    uint32_t CGlobalFunctionForScript::RegDeleteValue_##Root(const char* key, const char* name)              \
    {                                                                                                        \
        return WithKey<IRegistryProcess_##Root>(L"RegDeleteValue_" #Root, [&](IRegistryProcess* r)           \
                                                { return RegDeleteValue_Common(r, key, name); });            \
    }
// Each expansion defines the six functions for one root, using the key class
// IRegistryProcess_<Root> and log entries such as RegGetText_LocalMachine.
VELMORA_REGISTRY_TRAMPOLINES(LocalMachine)
VELMORA_REGISTRY_TRAMPOLINES(CurrentUser)
#undef VELMORA_REGISTRY_TRAMPOLINES

// ---- programs ------------------------------------------------------------------------------------

int CGlobalFunctionForScript::CreateProcess_Common(IStartProcessBase* starter, const char* path,
                                                   const char* arguments)
{
    std::wstring widePath = ToWide(path, CodePage());
    std::wstring wideArguments = ToWide(arguments, CodePage());
    ZP::LogF(L"CreateProcess_Common : %s, %s", widePath.c_str(), wideArguments.c_str());
    // A null path or argument text reaches the starter as null, not as an empty string.
    return starter->CreateCurrentProcess(path ? widePath.c_str() : nullptr,
                                         arguments ? wideArguments.c_str() : nullptr);
}

// Which starter, whether to wait, and the entry and error line of each program start.
struct CGlobalFunctionForScript::sStartCall
{
    // Name written to the log on entry.
    const wchar_t* entry;
    // Picks IShellExecute over IStartProcess.
    bool shell;
    // Whether Start waits for the program to end.
    bool wait;
    // Operation given to ZP_LOG_ERROR, together with the number below, when the start fails.
    const char* operation;
    int line;
};

// Starts the program through the chosen starter and, when asked, waits in rounds, ending early on
// the updater's stop request. After a successful start it returns kResultOk whether the program
// ended or the wait was broken off.
uint32_t CGlobalFunctionForScript::Start(const sStartCall& call, const char* path, const char* arguments)
{
    Entry(call.entry);
    IStartProcess process;
    IShellExecute shell;
    // Both starters are built on every call and only one is used; both are local, so their handles
    // are closed before the return.
    IStartProcessBase* starter = call.shell ? static_cast<IStartProcessBase*>(&shell) : &process;
    int r = CreateProcess_Common(starter, path, arguments);
    if (r != ZP::kResultOk)
    {
        // A failed start is logged and its code returned as is, with no wait and no handle
        // closing.
        ZP_LOG_ERROR(r, call.operation, call.line);
        return static_cast<uint32_t>(r);
    }
    // Without waiting, the status starts as ended, so the loop below is skipped.
    int status = call.wait ? kWaitTimedOut : kWaitProcessEnded;
    while (status == kWaitTimedOut)
    {
        // The stop flag is read before each round of kWaitRoundMs, so a stop is noticed within
        // about one round.
        if (StopRequested()) break;
        status = starter->WaitWithMessages(kWaitRoundMs);
    }
    // Handles are closed on every path after a successful start, whether the program ended or not.
    starter->CloseProcessHandles();
    return ZP::kResultOk;
}

// The four start functions differ only in the starter kind and in whether they wait.
uint32_t CGlobalFunctionForScript::CreateProcess(const char* path, const char* arguments)
{
    return Start({L"CreateProcess", false, false, "CGlobalFunctionForScript::CreateProcessW", 237}, path,
                 arguments);
}

uint32_t CGlobalFunctionForScript::ShellExecute(const char* path, const char* arguments)
{
    return Start({L"ShellExecute", true, false, "CGlobalFunctionForScript::ShellExecuteW", 276}, path,
                 arguments);
}

uint32_t CGlobalFunctionForScript::CreateProcess_WaitEnd(const char* path, const char* arguments)
{
    return Start(
        {L"CreateProcess_WaitEnd", false, true, "CGlobalFunctionForScript::CreateProcess_WaitEnd", 249}, path,
        arguments);
}

uint32_t CGlobalFunctionForScript::ShellExecute_WaitEnd(const char* path, const char* arguments)
{
    return Start({L"ShellExecute_WaitEnd", true, true, "CGlobalFunctionForScript::ShellExecute_WaitEnd", 288},
                 path, arguments);
}

bool CGlobalFunctionForScript::IsProcessRunning(const char* name)
{
    if (!name) return false;
    std::wstring wanted = ToWideWhole(name, CodePage());
    std::vector<platform::process::sProcessEntry> processes;
    // A failed listing gives false, the same as no match.
    if (!platform::process::ListProcesses(processes)) return false;
    for (const platform::process::sProcessEntry& p : processes)
        if (p.id != 0 && platform::text::CompareNoCase(p.name, wanted) == 0) return true;
    return false;
}

// ---- HTTP ----------------------------------------------------------------------------------------

uint32_t CGlobalFunctionForScript::HTTP_GetFileSize(const char* url)
{
    std::wstring wideUrl = ToWide(url, CodePage());
    ZP::LogF(L"HTTP_GetFileSize : %s", wideUrl.c_str());
    // A null URL, a failed open or a server size of 0 all return 0.
    if (!url) return 0;
    ZP::CFileHttp http;
    if (http.Open(wideUrl.c_str(), ZP::kModeRead, 0) != ZP::kResultOk) return 0;
    uint32_t size = http.GetSize();
    http.Close();
    return size;
}

uint32_t CGlobalFunctionForScript::HTTP_DownloadFile(const char* url, const char* localPath,
                                                     const char* progressFunction, const char* statusFunction)
{
    static const char* const kOperation = "CGlobalFunctionForScript::HTTP_DownloadFile";
    // Room for the formatted status. snprintf cuts longer text, and the text is then ended at the
    // position CharacterBoundary gives for the code page.
    char status[1100];
    auto sendStatus = [&](const char* format, auto... args)
    {
        std::snprintf(status, sizeof(status), format, args...);
        status[script_text::CharacterBoundary(status, sizeof(status) - 1, CodePage())] = '\0';
        SendStatus(statusFunction, status);
    };

    // The status callback hears the start before any argument is checked.
    SendStatus(statusFunction, "HTTP_DownloadFile");
    Entry(L"HTTP_DownloadFile");
    std::wstring wideUrl = ToWide(url, CodePage());
    std::wstring widePath = ToWide(localPath, CodePage());
    ZP::LogF(L"HTTP_DownloadFile : %s, %s", wideUrl.c_str(), widePath.c_str());
    // Both paths must be given; the error is logged and returned before any file is opened.
    if (!url || !localPath)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidFileName, kOperation, 397);
        return ZP::kErrorInvalidFileName;
    }

    // A factory that returns null for either file gives kErrorInvalidPointer.
    std::unique_ptr<ZP::IFileBase> local(ZP::GetFileFactory()->Create());
    std::unique_ptr<ZP::IFileBase> http(ZP::GetFileHttpFactory()->Create());
    if (!local || !http)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidPointer, kOperation, 397);
        return ZP::kErrorInvalidPointer;
    }
    // Bytes already on disk; resuming starts from here.
    uint32_t existing = 0;
    int r;
    // An existing file is opened for read-write and its size is taken as what was already fetched;
    // a new file is created empty.
    if (ZP::FileExists(widePath))
    {
        r = local->Open(widePath.c_str(), ZP::kModeReadWrite, 0);
        // When the open fails the size stays 0, and the error return below follows.
        existing = r == ZP::kResultOk ? local->GetSize() : 0;
        sendStatus("Download... %d", static_cast<int>(existing));
        ZP::LogF(L"Download... %d", static_cast<int>(existing));
    }
    else
    {
        r = local->Open(widePath.c_str(), ZP::kModeCreate, 0);
        SendStatus(statusFunction, "Download... 0");
        ZP::LogF(L"Download.... 0");
    }
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kOperation, 397);
        return static_cast<uint32_t>(r);
    }

    sendStatus("Download URL : %s", url);
    ZP::LogF(L"Download URL : %s", wideUrl.c_str());
    // The server is opened only after the local file, so a local failure never starts a request.
    r = http->Open(wideUrl.c_str(), ZP::kModeRead, 0);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kOperation, 407);
        return static_cast<uint32_t>(r);
    }
    SendStatus(statusFunction, "HttpFile Open Success");
    ZP::GetLog()->Write(L"HttpFile Open Success");

    // Without a length there is no telling a complete copy from a cut one.
    if (static_cast<ZP::CFileHttp*>(http.get())->GetContentLength() < 0)
    {
        ZP_LOG_ERROR(ZP::kErrorDataSize, kOperation);
        return ZP::kErrorDataSize;
    }
    uint32_t total = http->GetSize();
    int result = ZP::kResultOk;
    // Equal sizes mean nothing is copied: progress 100 is sent and only the signature check below
    // remains. A missing local file against an empty server file also lands here, with both sizes
    // 0.
    if (existing == total)
    {
        SendStatus(statusFunction, "Download is already completed");
        SendProgress(progressFunction, 100);
        ZP::GetLog()->Write(L"Download is already completed");
    }
    else
    {
        // Only a shorter local file is sought to its end; for example, 300 of 1000 bytes continues
        // at 300.
        if (existing > 0 && existing < total)
        {
            SendStatus(statusFunction, "LocalFile SetPos");
            local->Seek(existing);
            SendStatus(statusFunction, "HttpFile SetPos");
        }
        // The script hears every piece, and the updater's stop byte ends the copy as well.
        class CScriptCopyListener : public ZP::ICopyListener
        {
        public:
            CScriptCopyListener(CGlobalFunctionForScript& owner, const char* progress)
                : m_owner(owner), m_progress(progress)
            {
            }
            bool StopRequested() override { return m_owner.StopRequested(); }
            void OnPiece(uint32_t total, uint32_t done, uint32_t piece) override
            {
                // Sums the piece sizes, which are reported at the end against the expected
                // remainder.
                received += piece;
                ZP::LogF(L"Write : ask size(%d), real size(%d)", static_cast<int>(kDownloadBlock),
                         static_cast<int>(piece));
                // Percent of the whole file, cut to an integer: 512 done of 2048 gives 25.
                auto percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
                m_owner.SendProgress(m_progress, static_cast<uint32_t>(percent));
            }
            void OnRestart() override
            {
                ZP::GetLog()->Write(L"The server sends the file from its start, downloading again");
            }
            void OnAskAgain(uint32_t held, uint32_t total, int code, int attempt) override
            {
                ZP::LogF(L"The connection was cut at %d of %d bytes [ErrCode:%d]: asking again (%d)",
                         static_cast<int>(held), static_cast<int>(total), code, attempt);
            }

            uint32_t received = 0;

        private:
            CGlobalFunctionForScript& m_owner;
            const char* m_progress;
        } listener(*this, progressFunction);

        // A local file longer than the server's is not sought; the log notes that it is fetched
        // again.
        if (existing > total)
            ZP::LogF(L"LocalFile is longer than the server's (%d > %d), downloading again",
                     static_cast<int>(existing), static_cast<int>(total));
        // 300 held of 1000 leaves 700; when the local file is longer, the whole 1000 counts.
        const uint32_t remaining = existing < total ? total - existing : total;
        if (existing > 0 && existing < total)
        {
            sendStatus("Will Download %d bytes", static_cast<int>(remaining));
            ZP::LogF(L"Will Download %d bytes", static_cast<int>(remaining));
        }
        ZP::CFileCopyTarget target(local.get(), 0, true);
        // A connection cut on the way is asked again from where it stopped.
        result = ZP::CopyResumable(
            http.get(), target,
            {.held = existing, .total = total, .block = kDownloadBlock, .askAgainAfterCut = true}, &listener);
        // Reports the bytes received against the bytes expected, whatever the copy's result.
        sendStatus("Accident : read(%d), real(%d)", static_cast<int>(listener.received),
                   static_cast<int>(remaining));
    }

    http->Close();
    local->Close();
    // A stop, whether from the flag or from the copy, ends in kErrorDownload. The partial file
    // stays, so the next call resumes from its size.
    if (StopRequested() || result == ZP::kErrorStopped) return ZP::kErrorDownload;
    if (result != ZP::kResultOk)
    {
        ZP_LOG_ERROR(result, kOperation);
        return static_cast<uint32_t>(result);
    }
    // What a script fetches it may well start next: under a pinned key only a file the key vouches
    // for stays.
    IHttpDownloader verifier;
    // Also runs on a file that was already complete. A failed check deletes the file, so the next
    // call starts from zero.
    if ((result = verifier.VerifyPinnedSignatureOfFile(kOperation, wideUrl.c_str(), widePath.c_str())) !=
        ZP::kResultOk)
    {
        ZP::DeleteFile(widePath);
        return static_cast<uint32_t>(result);
    }
    return ZP::kResultOk;
}

// ---- folders and files ---------------------------------------------------------------------------

bool CGlobalFunctionForScript::MakeDir(const char* path)
{
    std::wstring widePath = ToWide(path, CodePage());
    ZP::LogF(L"MakeDir : %s", widePath.c_str());
    if (!path) return false;
    // Backslashes become slashes before the tree is made.
    std::wstring normal = ZP::BackslashToSlash(widePath);
    ZP::CreateFolderTree(normal);
    // The tree call's result is not used; success means the folder exists afterward, so a folder
    // that already existed gives true.
    return ZP::FolderExists(normal);
}

bool CGlobalFunctionForScript::RemoveDir(const char* path)
{
    std::wstring widePath = ToWide(path, CodePage());
    ZP::LogF(L"RemoveDir : %s", widePath.c_str());
    // A null path gives false without touching the file system.
    return path && ZP::RemoveFolderTree(widePath, true);
}

bool CGlobalFunctionForScript::IsDirExists(const char* path)
{
    std::wstring widePath = ToWide(path, CodePage());
    ZP::LogF(L"IsDirExists : %s", widePath.c_str());
    return path && ZP::FolderExists(widePath);
}

bool CGlobalFunctionForScript::IsFileExists(const char* path)
{
    std::wstring widePath = ToWide(path, CodePage());
    ZP::LogF(L"IsFileExists : %s", widePath.c_str());
    // True for any path whose attributes can be read.
    return path && ZP::GetAttributes(widePath) != ZP::kInvalidAttributes;
}

int CGlobalFunctionForScript::CopyFile(const char* existingPath, const char* newPath)
{
    std::wstring from = ToWide(existingPath, CodePage());
    std::wstring to = ToWide(newPath, CodePage());
    ZP::LogF(L"CopyFile : %s, %s", from.c_str(), to.c_str());
    if (!existingPath || !newPath) return 0;
    // Returns 1 on success and 0 on failure, with a null path counting as failure.
    return ZP::CopyFile(from, to, false) ? 1 : 0;
}

int CGlobalFunctionForScript::RenameFile(const char* newPath, const char* existingPath)
{
    std::wstring newName = ToWide(newPath, CodePage());
    std::wstring oldName = ToWide(existingPath, CodePage());
    ZP::LogF(L"RenameFile : %s, %s", newName.c_str(), oldName.c_str());
    if (!newPath || !existingPath) return -1;
    // The new path comes first. 0 means success and -1 failure, the reverse sense of CopyFile's 1
    // and 0.
    return ZP::RenameFile(newName, oldName) ? 0 : -1;
}

int CGlobalFunctionForScript::RemoveFile(const char* path)
{
    std::wstring widePath = ToWide(path, CodePage());
    ZP::LogF(L"RemoveFile : %s", widePath.c_str());
    // A path with no readable attributes, such as a missing file, returns 0 without a delete.
    if (!path || ZP::GetAttributes(widePath) == ZP::kInvalidAttributes) return 0;
    // Attributes are reset to normal first, so a read-only flag does not block the delete.
    ZP::SetAttributes(widePath, platform::fs::kAttrNormal);
    return ZP::DeleteFile(widePath) ? 1 : 0;
}

// ---- arguments and environment -------------------------------------------------------------------

const char* CGlobalFunctionForScript::GetReceiveArgumentFromParentAll()
{
    std::vector<std::wstring> arguments = platform::process::OwnArguments();
    std::wstring all;
    // Element 0 is skipped and the rest are joined with a space after each, so the arguments prog,
    // a, b give "a b ".
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        all += arguments[i];
        all += L' ';
    }
    ResultBuffer[0] = '\0';
    return SetResult(all);
}

const char* CGlobalFunctionForScript::GetReceiveArgumentFromParent(int index)
{
    std::vector<std::wstring> arguments = platform::process::OwnArguments();
    ResultBuffer[0] = '\0';
    // Index 0 is the first argument after element 0, and index -1 reaches element 0 itself.
    // Widening to long long keeps index + 1 from overflowing.
    long long position = static_cast<long long>(index) + 1;
    // An index out of range gives the empty ResultBuffer.
    if (position < 0 || position >= static_cast<long long>(arguments.size())) return ResultBuffer;
    return SetResult(arguments[static_cast<size_t>(position)]);
}

const char* CGlobalFunctionForScript::GetEnvironmentString(const char* text)
{
    Entry(L"GetEnvironmentString");
    ResultBuffer[0] = '\0';
    if (!text) return ResultBuffer;
    std::wstring expanded = platform::process::ExpandEnvironmentText(ToWide(text, CodePage()));
    // The expansion is cut to kEnvironmentChars - 1 characters before conversion, and SetResult
    // bounds it again by the buffer.
    if (expanded.size() > kEnvironmentChars - 1) expanded.resize(kEnvironmentChars - 1);
    return SetResult(expanded);
}

const char* CGlobalFunctionForScript::ShowSelectPath_Terms_Dialog(const char* text, int number,
                                                                  const char* terms)
{
    // The general version only checks its texts: nil when either is missing, else an empty text.
    // The launcher overrides it with the real dialog.
    if (!text || !terms) return nullptr;
    ResultBuffer[0] = '\0';
    return ResultBuffer;
}

// ---- factories -----------------------------------------------------------------------------------

CInterMessageQueue* CGlobalFunctionForScript::GetNewInterMessageQueue()
{
    Entry(L"GetNewInterMessageQueue");
    // Each call adds a new queue that lives until this object is destroyed; the script never frees
    // it.
    return Keep<CInterMessageQueue>(m_queues);
}

CStartProcessWrapper* CGlobalFunctionForScript::GetNewStartProcess()
{
    Entry(L"GetNewStartProcess");
    // Starters of both kinds share m_starters and get the connector when created, so a later
    // SetConnector does not reach them.
    return Keep<CStartProcessWrapper>(m_starters, m_connector);
}

CShellExecuteWrapper* CGlobalFunctionForScript::GetNewShellExecute()
{
    Entry(L"GetNewShellExecute");
    return Keep<CShellExecuteWrapper>(m_starters, m_connector);
}
