/*
 * Wraps a Boost.Interprocess message_queue behind a private struct, so callers never include
 * Boost, and turns every Boost exception into a false answer. Create builds the system queue in
 * create-only mode and TrySend posts to it without blocking. Remove deletes the named system queue
 * independently of any object that holds it.
 */
#include "platform/ipc/MessageQueue.h"

#include <boost/interprocess/ipc/message_queue.hpp>

#include <exception>

namespace platform::ipc
{

struct MessageQueue::sQueue
{
    sQueue(const char* name, unsigned maxMessages, size_t recordSize)
        : queue(boost::interprocess::create_only, name, maxMessages, recordSize)
    {
    }
    boost::interprocess::message_queue queue;
};

MessageQueue::MessageQueue() = default;
MessageQueue::~MessageQueue() = default;

bool MessageQueue::Create(const char* name, unsigned maxMessages, size_t recordSize)
{
    Close();
    // A null name is refused before Boost sees it, leaving the object closed because Close ran
    // first.
    if (!name) return false;
    try
    {
        m_queue = std::make_unique<sQueue>(name, maxMessages, recordSize);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

void MessageQueue::Remove(const char* name)
{
    if (!name) return;
    try
    {
        // Both remove's own answer and any exception are dropped, so a missing queue is no error.
        boost::interprocess::message_queue::remove(name);
    }
    catch (const std::exception&)
    {
    }
}

void MessageQueue::Close()
{
    m_queue.reset();
}

bool MessageQueue::IsOpen() const
{
    return m_queue != nullptr;
}

bool MessageQueue::TrySend(const void* record, size_t size)
{
    if (!m_queue) return false;
    try
    {
        // Every record goes at priority 0, so a receiver takes them in the order they were sent.
        return m_queue->queue.try_send(record, size, 0);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace platform::ipc
