#include "zpak/file/FileMemory.h"

#include <algorithm>
#include <cstring>

namespace ZP
{

CFileMemory::CFileMemory(std::string bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.size() > 0xFFFFFFFFull) return;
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
    std::string().swap(m_bytes);
    ResetState();
}

uint32_t CFileMemory::GetSize()
{
    CCriticalSectionMgr guard(&SharedLock());
    return m_opened ? static_cast<uint32_t>(m_bytes.size()) : 0;
}

uint32_t CFileMemory::Read(void* buffer, uint32_t count)
{
    CCriticalSectionMgr guard(&SharedLock());
    if (!m_opened || !buffer || m_position >= m_bytes.size()) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, m_bytes.size() - m_position));
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

uint32_t CFileMemory::Seek(uint32_t position)
{
    CCriticalSectionMgr guard(&SharedLock());
    if (!m_opened) return 0;
    if (position <= m_bytes.size()) m_position = position;
    return m_position;
}

} // namespace ZP
