/*
 * Takes over standard input and output as a private channel: the real streams move to new
 * descriptors and fds 0 and 1 are pointed at /dev/null.
 */
#include "platform/process/StdioChannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::process
{

StdioChannel::~StdioChannel()
{
    if (m_in >= 0) ::close(m_in);
    if (m_out >= 0) ::close(m_out);
}

bool StdioChannel::Open()
{
    // Copies at 3 or above with close-on-exec, so spawned children never inherit the channel,
    // while anything later printed to stdout lands in /dev/null instead of the stream.
    m_in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    m_out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (m_in < 0 || m_out < 0 || null < 0)
    {
        if (null >= 0) ::close(null);
        return false;
    }
    bool ok = ::dup2(null, STDIN_FILENO) >= 0 && ::dup2(null, STDOUT_FILENO) >= 0;
    ::close(null);
    return ok;
}

size_t StdioChannel::Read(char* buffer, size_t size)
{
    for (;;)
    {
        ssize_t got = ::read(m_in, buffer, size);
        // Zero means end of input or an error other than EINTR; callers cannot tell these apart.
        if (got >= 0) return size_t(got);
        if (errno != EINTR) return 0;
    }
}

bool StdioChannel::Write(const char* data, size_t size)
{
    // Loops over partial writes until every byte is out; a zero-byte write counts as failure.
    while (size > 0)
    {
        ssize_t put = ::write(m_out, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

} // namespace platform::process
