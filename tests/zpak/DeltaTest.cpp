/*
 * Checks that MakeDelta and ApplyDelta reproduce a target exactly from its base. Small edits must
 * give deltas bounded by fixed sizes, including an insertion near the start of a 24 MiB
 * incompressible base. It also checks that ApplyDelta rejects a delta paired with the wrong base,
 * wrong size, damaged or foreign bytes, or an oversized stated size. On rejection the result
 * string is left empty. Inputs are generated from fixed seeds, so every run sees the same bytes.
 */
#include "zpak/delta/Delta.h"
#include "tests/support/TestData.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace ZP;

namespace
{
// Text-like content: words from a small vocabulary, as game tables and scripts are.
std::string TextLike(size_t size, unsigned seed)
{
    static const char* const kWords[] = {"monster", "level", "drop", "rate", "=", "0.25", "\n",       "quest",
                                         "item_",   "gold",  "{",    "}",    ",", "name", "\"sword\""};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size)
    {
        // The vocabulary has 15 entries, so each step picks one by the generator value modulo 15.
        out += kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
        out += ' ';
    }
    out.resize(size);
    return out;
}

} // namespace

TEST(Delta, SmallChangesCostBytesInProportionToTheChange)
{
    // 2 << 20 is 2 MiB of text.
    const std::string text = TextLike(2 << 20, 1);
    // Incompressible and larger than a default window: only a delta that reaches the whole base
    // (long-distance matching over a large window) stays small after an insertion near the start.
    const std::string archive = testsupport::RandomBytes(24 << 20, 2);
    struct
    {
        const char* what;
        std::string base;
        std::string target;
        size_t most; // the delta's largest acceptable size
    } cases[] = {
        {"one byte changed", text,
         [&]
         {
             auto t = text;
             // Flipping the lowest bit of the middle byte is the smallest possible content change.
             t[t.size() / 2] ^= 1;
             return t;
         }(),
         1024},
        {"lines inserted", text,
         [&]
         {
             auto t = text;
             t.insert(1000, "new_line = 1\n");
             return t;
         }(),
         1024},
        {"a block inserted into a large archive", archive,
         [&]
         {
             auto t = archive;
             // 1000 random bytes go in at offset 4096, so the 4096-byte limit allows about four
             // times the inserted data.
             t.insert(4096, testsupport::RandomBytes(1000, 3));
             return t;
         }(),
         4096},
        {"the tail cut off", text, text.substr(0, text.size() - 5000), 1024},
        {"from nothing", "", "a new file", 64},
        {"to nothing", text, "", 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string delta, result;
        // Every case uses compression level 3; the other options keep their defaults.
        ASSERT_EQ(MakeDelta(c.base, c.target, {.level = 3}, delta), kResultOk);
        EXPECT_LE(delta.size(), c.most);
        ASSERT_EQ(ApplyDelta(c.base, delta, c.target.size(), result), kResultOk);
        // EXPECT_TRUE is used instead of EXPECT_EQ so that a mismatch does not print megabytes of
        // both strings.
        EXPECT_TRUE(result == c.target);
    }
}

TEST(Delta, ADeltaThatDoesNotFitItsBaseOrSizeIsRefused)
{
    const std::string base = TextLike(200000, 4);
    std::string target = base;
    // Ten bytes at offset 5000 are replaced, so the delta is valid only against this exact base.
    target.replace(5000, 10, "0123456789");
    std::string delta;
    ASSERT_EQ(MakeDelta(base, target, {}, delta), kResultOk);
    std::string otherBase = base;
    // A single changed bit at offset 100 is enough for the delta to have to reject this base.
    otherBase[100] ^= 0x20;
    struct
    {
        const char* what;
        std::string base;
        std::string delta;
        uint64_t size;
        int code;
    } cases[] = {
        {"another base", otherBase, delta, target.size(), kErrorDeltaBad},
        {"truncated", base, delta.substr(0, delta.size() - 3), target.size(), kErrorDeltaBad},
        {"a byte flipped", base,
         [&]
         {
             auto d = delta;
             d[d.size() / 2] ^= 0x40;
             return d;
         }(),
         target.size(), kErrorDeltaBad},
        {"bytes after the frame", base, delta + "x", target.size(), kErrorDeltaBad},
        {"a larger size stated by the manifest", base, delta, target.size() + 1, kErrorDeltaBad},
        {"not a delta", base, "plain text, not a frame", target.size(), kErrorDeltaBad},
        {"empty", base, "", target.size(), kErrorDeltaBad},
        {"a size past the limit", base, delta, kDeltaLargestFile + 1, kErrorDeltaTooLarge},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The result starts non-empty so the check below shows that a refusal clears it.
        std::string result = "left over";
        EXPECT_EQ(ApplyDelta(c.base, c.delta, c.size, result), c.code);
        EXPECT_TRUE(result.empty()) << "nothing of a refused delta is handed out";
    }
}
