/*
 * Builds one fixed-size record in memory and hands it whole to the platform queue. The setters
 * append items behind the 8-byte header, and Append keeps the DataLength field current.
 * SendPackedMessage posts the full record and then zeroes it. CreateMessageQueue must have opened
 * the queue first, or every send fails.
 */
#include "launcher/script/InterMessageQueue.h"

#include <cstring>

CInterMessageQueue::CInterMessageQueue() = default;

// Closing leaves the system queue for the receiver; only a new CreateMessageQueue removes it.
CInterMessageQueue::~CInterMessageQueue() = default;

bool CInterMessageQueue::CreateMessageQueue(const char* name)
{
    if (!name) return false;
    // The create below is create-only, so a queue left under this name by an earlier run is
    // removed first.
    RemoveMessageQueue(name);
    if (!m_queue.Create(name, kMaxMessages, kRecordSize)) return false;
    // The new queue starts with an empty record, so a type or items set before creation are
    // dropped.
    ClearMessage();
    std::strncpy(m_queueName, name, sizeof(m_queueName) - 1);
    m_queueName[sizeof(m_queueName) - 1] = '\0';
    return true;
}

void CInterMessageQueue::RemoveMessageQueue(const char* name)
{
    platform::ipc::MessageQueue::Remove(name);
}

bool CInterMessageQueue::SendPackedMessage()
{
    // These checks return before the clear below, so the record is kept and the caller can still
    // add a type or data and send again.
    if (GetDataLength() == 0 || GetMessageType() == 0) return false;
    if (!m_queue.IsOpen()) return false;
    const bool sent = m_queue.TrySend(m_record, kRecordSize);
    ClearMessage();
    return sent;
}

void CInterMessageQueue::SetMessageType(int type)
{
    WriteInt(0, type);
}

void CInterMessageQueue::SetNumber(int value)
{
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    Append(bytes, sizeof(bytes));
}

void CInterMessageQueue::SetText(const char* text)
{
    if (!text) return;
    size_t length = std::strlen(text) + 1;
    size_t used = static_cast<size_t>(GetDataLength());
    // The length item and the text go in together or not at all.
    if (length > kDataSize || used + 4 + length > kDataSize) return;
    SetNumber(static_cast<int>(length));
    Append(text, length);
}

void CInterMessageQueue::ClearMessage()
{
    std::memset(m_record, 0, sizeof(m_record));
}

int CInterMessageQueue::ReadInt(size_t offset) const
{
    uint32_t v = 0;
    // Bytes are read least significant first, so the layout is little-endian whatever the host's
    // byte order.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(m_record[offset + i]) << (8 * i);
    return static_cast<int>(v);
}

void CInterMessageQueue::WriteInt(size_t offset, int value)
{
    for (int i = 0; i < 4; ++i)
        m_record[offset + i] = static_cast<unsigned char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

bool CInterMessageQueue::Append(const void* bytes, size_t count)
{
    size_t used = static_cast<size_t>(GetDataLength());
    // Comparing count with the room left, instead of adding used + count, keeps the sum from
    // wrapping. DataLength is rewritten only after the copy, so a refused item leaves the record
    // as it was.
    if (used > kDataSize || count > kDataSize - used) return false;
    std::memcpy(m_record + 8 + used, bytes, count);
    WriteInt(4, static_cast<int>(used + count));
    return true;
}
