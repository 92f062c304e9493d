#pragma once
// The one copy of a server's body into a destination that every download uses: the launcher's
// direct download, the script's download and the patch transfers. It continues a partial
// destination with a range request and starts over whenever the server's answer cannot be joined
// to what is already there, so a download either ends complete or fails with a code.
#include "zpak/common/ZpakLimits.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace ZP
{

class IFileBase;

// Limits of every transfer from a server. A read that brings no byte for stall ends the transfer
// (the HTTP reader enforces it); so does any stretch of floorWindow in which fewer than
// floorBytesPerSecond arrived on average, which catches a server that drips a byte now and then.
// A small file (an information file, a signature, a version record) must moreover arrive whole
// within smallFileTime: at the floor rate a megabyte may take a quarter of an hour, and nothing
// the launcher shows moves meanwhile. All of these end with the internet timeout code (12002).
struct sTransferLimits
{
    static constexpr std::chrono::milliseconds kStall = limits::kStall;
    static constexpr uint32_t kFloorBytesPerSecond = limits::kFloorBytesPerSecond;
    static constexpr std::chrono::milliseconds kFloorWindow = limits::kFloorWindow;
    static constexpr std::chrono::milliseconds kSmallFileTime = limits::kSmallFileTime;
    static constexpr int kServerRetries = limits::kServerRetries;
    static constexpr std::chrono::milliseconds kRetryDelay = limits::kRetryDelay;

    std::chrono::milliseconds stall = kStall;
    uint32_t floorBytesPerSecond = kFloorBytesPerSecond;
    std::chrono::milliseconds floorWindow = kFloorWindow;
    std::chrono::milliseconds smallFileTime = kSmallFileTime;
    // A server that answered 5xx or dropped the connection is asked again this often before the
    // next server is tried, after retryDelay and then twice as long each time. A copy asked to
    // (sCopyRequest::askAgainAfterCut) asks again this often when its connection is cut mid-body.
    int serverRetries = kServerRetries;
    std::chrono::milliseconds retryDelay = kRetryDelay;
    // Largest receive rate in bytes per second, over all connections of a run; 0: no limit.
    int64_t rateLimit = 0;
};

// The limits that transfers started from now on use; tests shorten them.
sTransferLimits GetTransferLimits();
void SetTransferLimits(const sTransferLimits& limits);

// Where the copied bytes go.
class ICopyTarget
{
public:
    virtual ~ICopyTarget() = default;
    // The source starts again from its first byte: drop everything the target holds.
    virtual bool Restart() = 0;
    virtual bool Write(const char* data, uint32_t count) = 0;
};

// What the caller hears of a copy, and how it stops one. Called on the copying thread.
class ICopyListener
{
public:
    virtual ~ICopyListener() = default;
    // Polled after every piece, together with the library's stop flag.
    virtual bool StopRequested();
    // After each piece written: the target now holds done of total bytes.
    virtual void OnPiece(uint32_t total, uint32_t done, uint32_t pieceBytes);
    // The server answered from the start: the partial copy was dropped.
    virtual void OnRestart();
    // The connection was cut (code) with held of total bytes in the target: the copy asks again
    // from there, for the attempt'th time (1 for the first), once the wait before it is over.
    virtual void OnAskAgain(uint32_t held, uint32_t total, int code, int attempt);
};

struct sCopyRequest
{
    uint32_t sourceBase = 0; // source position of the resource's first byte
    uint32_t held = 0;       // bytes the target already holds (a prefix of the resource)
    uint32_t total = 0;      // size of the resource
    uint32_t block = 100000; // largest single read
    // The size is not known (a body without a length): copy until the body ends cleanly; total
    // is then only a ceiling.
    bool toEnd = false;
    // A small file: the copy must end within the limits' smallFileTime.
    bool small = false;
    // A connection cut mid-body is asked again from where it stopped, within this one call (for a
    // caller that has no attempts of its own around the copy); see CopyResumable.
    bool askAgainAfterCut = false;
};

// Whether a failed read's code says the connection was cut (aborted, which is also a body that
// ended short of its length, or reset) rather than stalled or stopped.
bool IsConnectionCut(int code);

// Copies bytes held..total of source (an open file object, usually an HTTP resource) to target.
// - held above total: the target cannot be a prefix of the resource; it restarts from 0.
// - the source not at sourceBase + held: Seek there (for HTTP a range request, which moves only on
//   206 with Content-Range at that offset); landing at sourceBase (a server that ignored the range
//   answers 200 from the start) restarts the target, anywhere else fails.
// - a read that brings nothing before total fails: the network's code when there is one (12002
//   for a stall), else 14042; the target keeps what arrived, for a later resume.
// - with askAgainAfterCut, a cut (IsConnectionCut) is asked again instead, with a range request
//   from the bytes held, up to the limits' serverRetries times in the call, after retryDelay and
//   then twice as long each time (a stop ends the wait with 14085); the floor rate starts afresh.
//   A stall or a rate below the floor is never asked again: a server that slow stays that slow.
// - the floor rate of GetTransferLimits() is checked as bytes arrive; below it: 12002. So is the
//   small file's overall time.
// - a stop (listener or library flag) seen after a piece ends it with 14085; a failed write with 14016.
// Returns 1 when the target holds all total bytes. done (optional) receives the bytes the target
// holds at the end.
int CopyResumable(IFileBase* source, ICopyTarget& target, const sCopyRequest& request,
                  ICopyListener* listener = nullptr, uint32_t* done = nullptr);

// Everything a server sends for the open resource source, into body: at most ceiling bytes,
// under the rules of CopyResumable (a small file's overall time with small). 1; 14115 when the
// stated length or the bytes sent go beyond the ceiling (nothing more is read then); 14008 for a
// body that ended cleanly short of its stated length; else CopyResumable's code. A body without a
// length is taken to its clean end. ceiling must be below 4 GiB - 1.
int FetchWholeBody(IFileBase* source, uint32_t ceiling, bool small, std::string& body,
                   ICopyListener* listener = nullptr);

// The code for a body that ended before its size: the HTTP resource's last internet error when it
// has one, else 14042.
int ShortBodyCode(IFileBase* source);

// A file object written from position base on. Restart goes back to base, and with truncate also
// cuts the file there (a download's own file; never a pak, whose later data must stay).
class CFileCopyTarget : public ICopyTarget
{
public:
    CFileCopyTarget(IFileBase* file, uint32_t base, bool truncate)
        : m_file(file), m_base(base), m_truncate(truncate)
    {
    }
    bool Restart() override;
    bool Write(const char* data, uint32_t count) override;

private:
    IFileBase* m_file;
    uint32_t m_base;
    bool m_truncate;
};

} // namespace ZP
