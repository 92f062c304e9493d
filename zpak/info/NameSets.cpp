// Name sets.
#include "zpak/common/CommonFunction.h"
#include "zpak/crc/Crc32.h"
#include "zpak/info/FileInfoUtil.h"

namespace ZP
{
// The set holds NameKeyOf keys, not names, so duplicates collapse into one entry.
std::unordered_set<uint32_t> CFileInfoUtil::BuildNameSet(const std::vector<std::wstring>& names)
{
    std::unordered_set<uint32_t> set;
    set.reserve(names.size());
    for (const std::wstring& n : names)
        set.insert(NameKeyOf(n));
    return set;
}

bool CFileInfoUtil::InNameSet(const std::unordered_set<uint32_t>& set, const std::wstring& name)
{
    // Membership is tested by key, so any name with the same key as a stored one tests as present.
    return set.count(NameKeyOf(name)) > 0;
}
} // namespace ZP
