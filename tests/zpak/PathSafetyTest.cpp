// The one gate of server list names: what leads out, what lands on the patcher's own files, what
// spells a name another way and what a list names twice.
#include "zpak/common/PathSafety.h"

#include <gtest/gtest.h>

using ZP::CListNameCheck;
using eRefusal = CListNameCheck::eRefusal;

namespace
{
// The reservations a patch of "velmora.pak" makes, plus a launcher sharing the game folder.
CListNameCheck PatchCheck()
{
    CListNameCheck check;
    check.ReservePakSet(L"velmora.pak");
    check.ReservePrefix(L".zpak.");
    check.ReservePrefix(L".zpak-signed-");
    check.ReserveFolder(L"_tmp");
    check.ReserveFolder(L"Log");
    check.ReserveName(L"VelmoraLauncher");
    check.ReserveName(L"VelmoraLauncher.cln");
    check.ReserveName(L"FWLDRS.dll");
    check.ReserveName(L"Setting");
    return check;
}
} // namespace

TEST(ListNameCheck, EachNameAlone)
{
    const struct
    {
        const wchar_t* name;
        eRefusal expected;
    } cases[] = {
        {L"Data/a.bin", eRefusal::None},
        {L"velmora.pak.txt", eRefusal::None},
        {L"velmora.pak.001x", eRefusal::None},
        {L"Data/velmora.pak", eRefusal::None}, // another folder's file of that name is the game's
        {L"Logs/a.txt", eRefusal::None},
        {L"zpak.lock", eRefusal::None},
        {L"SettingB", eRefusal::None},
        {L"../up.bin", eRefusal::Outside},
        {L"/etc/passwd", eRefusal::Outside},
        {L"C:evil.txt", eRefusal::Outside},
        {L"a\\..\\..\\b", eRefusal::Outside},
        {L"tab\there", eRefusal::Control},
        {L"line\nbreak", eRefusal::Control},
        {L"esc\x1b[31m", eRefusal::Control},
        {L"del\x7f", eRefusal::Control},
        {L".", eRefusal::Alias},
        {L"./velmora.pak", eRefusal::Alias},
        {L"Data/./a.bin", eRefusal::Alias},
        {L"Data//a.bin", eRefusal::Alias},
        {L"Data/", eRefusal::Alias},
        {L"Data/.../a.bin", eRefusal::Alias},
        {L"velmora.pak", eRefusal::Reserved},
        {L"VELMORA.PAK", eRefusal::Reserved},
        {L"velmora.pak.", eRefusal::Reserved},
        {L"velmora.pak .", eRefusal::Reserved},
        {L"velmora.pak.001", eRefusal::Reserved},
        {L"velmora.pak.12", eRefusal::Reserved},
        {L".zpak.lock", eRefusal::Reserved},
        {L".ZPAK.Lock", eRefusal::Reserved},
        {L".zpak.listversion", eRefusal::Reserved},
        {L".zpak.anything-later", eRefusal::Reserved},
        {L"Data/.zpak.lock", eRefusal::Reserved},
        {L".zpak-signed-1234/a.bin", eRefusal::Reserved},
        {L"_tmp/repair.info", eRefusal::Reserved},
        {L"_TMP", eRefusal::Reserved},
        {L"Log/DownloadFileList.txt", eRefusal::Reserved},
        {L"log\\launcher.log", eRefusal::Reserved},
        {L"VelmoraLauncher", eRefusal::Reserved},
        {L"velmoralauncher.cln", eRefusal::Reserved},
        {L"fwldrs.DLL", eRefusal::Reserved},
        {L"Setting", eRefusal::Reserved},
    };
    const CListNameCheck check = PatchCheck();
    for (const auto& c : cases)
        EXPECT_EQ(check.Check(c.name), c.expected)
            << "name \"" << testing::PrintToString(std::wstring(c.name)) << "\"";
    // Without reservations only the names that are unsafe in themselves are refused.
    EXPECT_EQ(CListNameCheck().Check(L"velmora.pak"), eRefusal::None);
    EXPECT_EQ(CListNameCheck().Check(L"."), eRefusal::Alias);
}

TEST(ListNameCheck, ANameNamedTwiceIsRefusedInEveryRecord)
{
    // Compared as the patcher matches records: letter case and separators do not tell names apart.
    const std::vector<std::wstring_view> names = {L"a.bin",    L"Data/b.bin",  L"A.BIN",
                                                  L"c.bin",    L"Data\\B.bin", L"d.bin",
                                                  L"../d.bin", L"e.bin.",      L"e.bin"};
    EXPECT_EQ(PatchCheck().CheckList(names),
              (std::vector<eRefusal>{eRefusal::Duplicate, eRefusal::Duplicate, eRefusal::Duplicate,
                                     eRefusal::None, eRefusal::Duplicate, eRefusal::None, eRefusal::Outside,
                                     eRefusal::Duplicate, eRefusal::Duplicate}));
}
