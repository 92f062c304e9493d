#pragma once
// Reading the kernel's pseudo-files (/proc, /sys) and other small system files to their end.
// They report a size of 0 and may vanish between the open and the read (a process that exits
// mid-scan), so they are read with plain system calls: a failed read is an answer, never an
// exception. Linux only.
#include <string>

namespace platform::fs
{

// Every byte of the file at `path` into `out`, up to `limit` bytes (the rest is left unread).
// False, with `out` empty, when the file cannot be opened or a read fails.
bool ReadKernelFile(const std::string& path, std::string& out, size_t limit = 16u << 20);

} // namespace platform::fs
