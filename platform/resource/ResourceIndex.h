#pragma once
// What both readers of the resource module keep after open: every resource they may serve, by type
// name (lower case) and id, with its size and two numbers of the reader's own for finding it again.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::resource
{

struct sIndexedResource
{
    size_t size = 0; // what a read returns; above kMaxResourceBytes when too large to read
    unsigned long long first = 0;
    unsigned long long second = 0;
};

class CResourceIndex
{
public:
    // False when the type/id pair is indexed already.
    bool Add(std::string_view type, int id, const sIndexedResource& entry);
    const sIndexedResource* Find(std::string_view type, int id) const;
    std::vector<int> Ids(std::string_view type) const;
    size_t Count() const { return m_entries.size(); }

private:
    static std::string Key(std::string_view type, int id);

    std::unordered_map<std::string, sIndexedResource> m_entries;
};

} // namespace platform::resource
