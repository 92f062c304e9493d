/*
 * Serves reads from a byte range held in m_view, which is either the object's own string or bytes
 * the caller keeps alive; the position lives in the base's m_position. Close drops the range and
 * the owned bytes and resets the base state, after which size and reads give 0.
 */
#include "zpak/file/FileMemory.h"

#include <algorithm>
#include <cstring>

namespace ZP
{

CFileMemory::CFileMemory(std::string bytes) : m_bytes(std::move(bytes))
{
    // m_view points into m_bytes, so the bytes are moved in before OpenOver records the range.
    OpenOver(m_bytes);
}

CFileMemory::CFileMemory(std::string_view bytes)
{
    OpenOver(bytes);
}

void CFileMemory::OpenOver(std::string_view bytes)
{
    // A range of 4 GiB or more leaves the file unopened, so size, reads and seeks all give 0.
    if (bytes.size() > 0xFFFFFFFFull) return;
    m_view = bytes;
    m_opened = true;
    m_kind = kKindMemory;
    m_mode = kModeRead;
}

CFileMemory::~CFileMemory()
{
    Close();
}

void CFileMemory::Close()
{
    CCriticalSectionMgr guard(&SharedLock());
    m_view = {};
    std::string().swap(m_bytes);
    ResetState();
}

uint32_t CFileMemory::GetSize()
{
    CCriticalSectionMgr guard(&SharedLock());
    return m_opened ? static_cast<uint32_t>(m_view.size()) : 0;
}

uint32_t CFileMemory::Read(void* buffer, uint32_t count)
{
    CCriticalSectionMgr guard(&SharedLock());
    if (!m_opened || !buffer || m_position >= m_view.size()) return 0;
    // Copies the smaller of count and what remains: position 7 of 10 with count 8 copies 3.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, m_view.size() - m_position));
    std::memcpy(buffer, m_view.data() + m_position, n);
    m_position += n;
    return n;
}

uint32_t CFileMemory::Seek(uint32_t position)
{
    CCriticalSectionMgr guard(&SharedLock());
    if (!m_opened) return 0;
    // A position equal to the size is allowed and puts the file at its end.
    if (position <= m_view.size()) m_position = position;
    return m_position;
}

} // namespace ZP
