/*
 * Reads and writes native-messaging frames through byte functions the caller supplies. ReadFully
 * loops because a single read may return fewer bytes than asked.
 */
#include "control/MessageFraming.h"

#include <cstring>

namespace control
{

size_t CFrameReader::ReadFully(char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        size_t got = m_read(buffer + done, size - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// No header bytes means a clean end between frames, and one to three mean the stream stopped
// inside a header. An oversize length returns before the body is read, and the caller must Skip
// it.
eFrame CFrameReader::Next(std::string& message, uint32_t& declaredBytes)
{
    char header[sizeof(uint32_t)];
    size_t got = ReadFully(header, sizeof header);
    if (got == 0) return eFrame::End;
    if (got < sizeof header) return eFrame::Truncated;
    std::memcpy(&declaredBytes, header, sizeof header);
    if (declaredBytes > m_limit) return eFrame::Oversize;
    message.resize(declaredBytes);
    if (ReadFully(message.data(), declaredBytes) < declaredBytes) return eFrame::Truncated;
    return eFrame::Message;
}

// Reads through a 16 KiB scratch buffer, so a declared length up to 4 GiB costs no allocation.
bool CFrameReader::Skip(uint64_t count)
{
    char scratch[16 * 1024];
    while (count > 0)
    {
        size_t want = count < sizeof scratch ? size_t(count) : sizeof scratch;
        size_t got = m_read(scratch, want);
        if (got == 0) return false;
        count -= got;
    }
    return true;
}

bool WriteFrame(const ByteWriter& write, std::string_view message)
{
    if (message.size() > kMaxAnswerBytes) return false;
    uint32_t length = uint32_t(message.size());
    char header[sizeof length];
    std::memcpy(header, &length, sizeof length);
    return write(header, sizeof header) && write(message.data(), message.size());
}

} // namespace control
