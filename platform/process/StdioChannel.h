#pragma once
// Standard input and output as a private byte channel with the parent (a browser speaks to its
// native-messaging host that way). Opening it moves the two streams to descriptors that programs
// started later do not inherit, and points standard input and output at the null device, so a child
// can never read the parent's requests or write into its answers.
#include <cstddef>
#include <cstdint>

namespace platform::process
{

class StdioChannel
{
public:
    StdioChannel() = default;
    ~StdioChannel();
    StdioChannel(const StdioChannel&) = delete;
    StdioChannel& operator=(const StdioChannel&) = delete;

    // False when the streams cannot be moved.
    bool Open();
    // Up to size bytes; 0 at the end of the input (or on an error).
    size_t Read(char* buffer, size_t size);
    // All bytes, or false.
    bool Write(const char* data, size_t size);

private:
    // Descriptors; on Windows handles.
    intptr_t m_in = -1;
    intptr_t m_out = -1;
};

} // namespace platform::process
