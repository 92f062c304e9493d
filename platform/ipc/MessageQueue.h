#pragma once
// A named system message queue of fixed-size records, shared between processes (Boost.Interprocess
// shared memory underneath, on every system). The sender creates it; the receiver opens it by name.
#include <cstddef>
#include <memory>

namespace platform::ipc
{

class MessageQueue
{
public:
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Creates the queue (create-only: false when the name exists, also when another process
    // creates it at the same moment). A queue this object had is let go first.
    bool Create(const char* name, unsigned maxMessages, size_t recordSize);
    // Removes the system queue of that name, if any; holders keep theirs until they let go.
    static void Remove(const char* name);
    // Lets go of the queue; the system queue stays for its receiver.
    void Close();
    bool IsOpen() const;
    // Sends one record without blocking; false without a queue, when it is full, or when size is
    // above the queue's record size.
    bool TrySend(const void* record, size_t size);

private:
    struct sQueue;
    std::unique_ptr<sQueue> m_queue;
};

} // namespace platform::ipc
