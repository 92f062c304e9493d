#pragma once
// A body already received, behind the file interface: read-only, seekable within its bytes. The
// patch's parallel downloads hand each finished body to the pak set through it, so the pak's
// transfer routines treat it as they treat a server resource.
#include "zpak/file/FileBase.h"

#include <string>
#include <string_view>

namespace ZP
{

constexpr int kKindMemory = 3;

class CFileMemory : public CFileBase
{
public:
    // Takes the bytes; the file is open at position 0. 4 GiB or more is refused (not opened).
    explicit CFileMemory(std::string bytes);
    // Reads bytes the caller keeps alive and unchanged while the file is open (a buffer it reuses).
    explicit CFileMemory(std::string_view bytes);
    ~CFileMemory() override;

    void Close() override;
    uint32_t GetSize() override;
    // Memory files are made from bytes, never opened by name: 0.
    int Open(const wchar_t*, int, int) override { return 0; }
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // Positions past the end are refused (the position stays); returns the position.
    uint32_t Seek(uint32_t position) override;
    // The bytes themselves, for a writer that takes them whole instead of reading a copy.
    std::string_view Bytes() const { return m_view; }

private:
    void OpenOver(std::string_view bytes);

    std::string m_bytes;     // owned bytes, when the file took them
    std::string_view m_view; // what the file reads: m_bytes or the caller's bytes
};

} // namespace ZP
