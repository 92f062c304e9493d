// The host's protocol in process: JSON, frames, and the answers to every method and to hostile
// requests.
#include "control/NativeHost.h"
#include "control/Json.h"
#include "control/MessageFraming.h"
#include "platform/text/TextCodec.h"
#include "tests/control/FakeControlServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Prefixes body with its length as four bytes in the machine's own byte order, which is how
// CFrameReader reads a length back. On a little-endian machine, the two-byte body {} becomes 02 00
// 00 00 followed by the two characters.
std::string Frame(std::string_view body)
{
    uint32_t length = uint32_t(body.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + std::string(body);
}

// Writes only the four length bytes with no body, so a test can declare more bytes than follow.
// For example, RawLength(10) plus "abc" leaves seven bytes missing.
std::string RawLength(uint32_t length)
{
    return std::string(reinterpret_cast<const char*>(&length), 4);
}

// Reads from a byte string in pieces of at most chunk bytes, as a pipe delivers them.
control::ByteReader StringReader(const std::string& bytes, size_t chunk = 3)
{
    // The lambda is not mutable, so it cannot change a captured counter of its own. Keeping the
    // position behind a shared_ptr lets each call advance it, and every copy of the reader
    // function shares that one counter.
    auto position = std::make_shared<size_t>(0);
    return [bytes, position, chunk](char* buffer, size_t size)
    {
        // Each call hands out at most chunk bytes, fewer at the tail, and 0 once everything is
        // delivered. With a chunk of 3, even the four length bytes need two reads.
        size_t n = std::min({size, chunk, bytes.size() - *position});
        std::memcpy(buffer, bytes.data() + *position, n);
        *position += n;
        return n;
    };
}

std::vector<std::string> Frames(const std::string& bytes)
{
    std::vector<std::string> messages;
    // Reads the host's answers against the answer limit rather than the request limit, 1000 bytes
    // per read. The loop stops at the first result that is not Message, so a partial frame at the
    // end is dropped.
    control::CFrameReader reader(StringReader(bytes, 1000), control::kMaxAnswerBytes);
    std::string message;
    uint32_t declared = 0;
    while (reader.Next(message, declared) == control::eFrame::Message)
        messages.push_back(message);
    return messages;
}

const char* const kHandOff = "GameId=g|InstallUrl=http://127.0.0.1/x|AuthCode=c|";

} // namespace

// Each text must parse or fail as marked. The cases cover duplicate keys, trailing content, lone
// surrogate escapes, surrogates and overlong forms in raw UTF-8, raw newlines inside strings,
// leading zeros, bare decimal points and misspelt literals. Nesting is also covered: 16 levels
// pass and 17 fail.
TEST(Json, StrictParsing)
{
    struct
    {
        std::string text;
        bool valid;
    } cases[] = {
        {R"({"method":"Run","args":["a",1,-2.5e3,true,null,{}]})", true},
        {R"( ["\u00e9\ud83d\ude00\"\\\/\n"] )", true},
        {"[\"\xea\xb2\x8c\"]", true},
        {"", false},
        {"{", false},
        {R"({"a":1,})", false},
        {R"({"a":1,"a":2})", false},
        {R"(["a"] x)", false},
        {R"(["\ud83d"])", false},
        {R"(["\x"])", false},
        {"[\"a\nb\"]", false},
        {"[\"\xc0\xaf\"]", false},     // overlong
        {"[\"\xed\xa0\x80\"]", false}, // surrogate in UTF-8
        {"[01]", false},
        {"[1.]", false},
        {"[tru]", false},
        {std::string(17, '[') + std::string(17, ']'), false},
        {std::string(16, '[') + std::string(16, ']'), true},
    };
    for (const auto& c : cases)
    {
        control::sJsonValue value;
        std::string reason;
        EXPECT_EQ(control::ParseJson(c.text, value, reason), c.valid) << c.text;
    }
    control::sJsonValue value;
    std::string reason;
    ASSERT_TRUE(control::ParseJson(R"(["\u00e9\ud83d\ude00"])", value, reason));
    EXPECT_EQ(value.items[0].text, "\xc3\xa9\xf0\x9f\x98\x80");
    // Round trip: JsonString must escape the quote, the backslash, the newline and byte 0x01 well
    // enough that ParseJson returns the same bytes, 0x7f included.
    ASSERT_TRUE(control::ParseJson(control::JsonString("q\"\\\n\x01\x7f"), value, reason));
    EXPECT_EQ(value.text, "q\"\\\n\x01\x7f");
}

TEST(MessageFraming, WholeTruncatedAndOversizeFrames)
{
    struct
    {
        std::string bytes;
        control::eFrame first;
    } cases[] = {
        {Frame("{}"), control::eFrame::Message},
        {"", control::eFrame::End},
        {"\x02\x00", control::eFrame::Truncated},
        {RawLength(10) + "abc", control::eFrame::Truncated},
        {RawLength(control::kMaxRequestBytes + 1), control::eFrame::Oversize},
        {RawLength(0xFFFFFFFFu) + "xyz", control::eFrame::Oversize},
    };
    // Only the first result of Next is checked. Two bytes cannot hold a length, so they give
    // Truncated. A declared 10 with only 3 bytes after it is also Truncated. Any length above
    // kMaxRequestBytes is Oversize before any body is read, up to 0xFFFFFFFF.
    for (const auto& c : cases)
    {
        // The default chunk of 3 splits even the four-byte length across two reads, so Message for
        // {} shows the reader joins partial reads.
        control::CFrameReader reader(StringReader(c.bytes));
        std::string message;
        uint32_t declared = 0;
        EXPECT_EQ(reader.Next(message, declared), c.first);
    }
}

class NativeHostTest : public ::testing::Test
{
protected:
    testsupport::CFakeControlServices services;
    control::CVelmoraControl velmoraLx{services};
    // Members are built in declaration order, so services exists before velmoraLx takes it, and
    // velmoraLx exists before host takes it.
    control::CNativeHost host{velmoraLx, true, {{L"127.0.0.1", 0}}};
};

TEST_F(NativeHostTest, AnswersEveryMethod)
{
    // The window title makes ProcessCheck of VELMORA answer 1, and 8192MB of memory comes back as
    // 8 GB in both GetSystemInfo forms.
    services.windowTitles = {L"VELMORA"};
    services.facts.processor = L"CPU X";
    services.facts.memory = L"8192MB RAM";
    struct
    {
        std::string request;
        std::string answer;
    } cases[] = {
        {std::string(R"({"method":"Run","args":[")") + kHandOff + "\"]}", R"({"result":""})"},
        {std::string(R"({"method":"RunExt","args":[")") + kHandOff + "\"]}", R"({"result":""})"},
        {std::string(R"({"method":"Runs_Variable","args":[")") + kHandOff + "\"]}", R"({"result":""})"},
        {R"({"method":"GetInfo","args":["anything"]})", R"({"result":""})"},
        {R"({"method":"GetSystemInfo","args":["RAM"]})", R"({"result":"8 GB"})"},
        {R"({"method":"GetSystemInfo","args":["PC"]})", R"({"result":"CPU X^^8 GB^^^^^^"})"},
        {R"({"args":["VELMORA"],"method":"ProcessCheck"})", R"({"result":"1"})"},
        {R"({"method":"ProcessCheck","args":[""]})", R"({"result":"0"})"},
    };
    for (const auto& c : cases)
    {
        // The ProcessCheck case with args before method shows that member order in a request does
        // not matter.
        EXPECT_EQ(host.Answer(c.request), c.answer) << c.request;
        // Each run method starts the same hand-off again once the start window has passed.
        services.now += control::kStartWindow;
    }
    // Only the three run methods start anything. Each start's parameter text is the hand-off plus
    // one trailing space, converted to wide text.
    ASSERT_EQ(services.starts.size(), 3u);
    for (const auto& start : services.starts)
        EXPECT_EQ(start.parameters, platform::text::Utf8ToWide(std::string(kHandOff) + " "));
}

TEST_F(NativeHostTest, EmptyOptionalItemsStartTheLauncherAndAnotherHostDoesNot)
{
    const std::string portal = "GameId=g|InstallUrl=http://127.0.0.1/x|SiteCode=|MemberNo=7|AuthCode=c|";
    EXPECT_EQ(host.Answer(R"({"method":"Run","args":[")" + portal + "\"]}"), R"({"result":""})");
    const std::string answer =
        host.Answer(R"({"method":"Run","args":["GameId=g|InstallUrl=http://127.0.0.2/x|SiteCode=|"]})");
    EXPECT_NE(answer.find("is not one this launcher may use (E:90003)"), std::string::npos) << answer;
    // The refused hand-off added no start, so only the first request appears.
    ASSERT_EQ(services.starts.size(), 1u);
    EXPECT_EQ(services.starts[0].parameters, platform::text::Utf8ToWide(portal + " "));
}

TEST_F(NativeHostTest, AHandOffStartsOnceAndFewLaunchersStartWithinTheWindow)
{
    // Builds a run request in which only the method and GameId vary; the InstallUrl is always the
    // allowed one.
    auto run = [](const std::string& method, const std::string& gameId)
    {
        return R"({"method":")" + method + R"(","args":["GameId=)" + gameId +
               R"(|InstallUrl=http://127.0.0.1/x|"]})";
    };
    // True when the answer is an error object whose text contains words.
    auto refusedWith = [](const std::string& answer, const std::string& words)
    { return answer.rfind("{\"error\":", 0) == 0 && answer.find(words) != std::string::npos; };

    // A page sending Run in a loop: 300 frames in one host session start one launcher.
    std::string input;
    for (int i = 0; i < 300; ++i)
        input += Frame(run("Run", "g"));
    std::string output;
    // Reads of 4096 bytes carry many short frames at once, so the reader must keep leftover bytes
    // for the next frame.
    control::CFrameReader reader(StringReader(input, 4096));
    // Serve answers every frame through the writer, which appends to output and reports success,
    // and returns 0 once input ends.
    ASSERT_EQ(
        host.Serve(reader, [&](const char* data, size_t size) { return output.append(data, size), true; }),
        0);
    std::vector<std::string> answers = Frames(output);
    ASSERT_EQ(answers.size(), 300u);
    EXPECT_EQ(answers[0], R"({"result":""})");
    // The fake clock never moves during the session, so requests 1 through 299 all fall inside the
    // window and are refused as repeats.
    for (size_t i = 1; i < answers.size(); ++i)
        ASSERT_TRUE(
            refusedWith(answers[i], "Run: the launcher was started with this hand-off less than 10 s ago"))
            << i << ": " << answers[i];
    EXPECT_EQ(services.starts.size(), 1u);

    struct
    {
        std::chrono::milliseconds later;
        std::string method;
        std::string gameId;
        // Each expected refusal must also begin with the method name and a colon, as checked
        // below.
        const char* refusal; // nullptr: started
    } cases[] = {
        {{}, "RunExt", "g", "with this hand-off"},
        {{}, "Runs_Variable", "g", "with this hand-off"},
        // Other hand-offs start, up to the bound for all of them together.
        {{}, "RunExt", "g2", nullptr},
        {{}, "Runs_Variable", "g3", nullptr},
        {{}, "Run", "g4", "asked to start 3 times in the last 10 s"},
        {control::kStartWindow - std::chrono::milliseconds(1), "Run", "g", "with this hand-off"},
        {control::kStartWindow - std::chrono::milliseconds(1), "Run", "g5", "asked to start 3 times"},
        // Once the window has passed, every one of them may start again.
        {control::kStartWindow, "Run", "g", nullptr},
        {control::kStartWindow, "Run", "g4", nullptr},
        {control::kStartWindow, "Run", "g4", "with this hand-off"},
    };
    // Trace: g started once in the loop, and g2 and g3 start at 0 ms, so three starts fill the
    // window and g4 is refused for the count. At one millisecond short of kStartWindow, g is still
    // a repeat and g5 is still over the count. At exactly kStartWindow, g and g4 start, and a
    // second g4 at that instant is a repeat.
    const auto start = services.now;
    size_t starts = services.starts.size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method + " " + c.gameId + " +" + std::to_string(c.later.count()) + " ms");
        // The clock is set rather than advanced, so every case is measured from the same start.
        services.now = start + c.later;
        std::string answer = host.Answer(run(c.method, c.gameId));
        if (c.refusal)
        {
            EXPECT_TRUE(refusedWith(answer, c.method + ": ") && refusedWith(answer, c.refusal)) << answer;
            // A refusal must leave the number of starts unchanged.
            ASSERT_EQ(services.starts.size(), starts);
            continue;
        }
        EXPECT_EQ(answer, R"({"result":""})");
        ASSERT_EQ(services.starts.size(), ++starts);
        EXPECT_EQ(services.starts.back().parameters,
                  platform::text::Utf8ToWide("GameId=" + c.gameId + "|InstallUrl=http://127.0.0.1/x| "));
    }
    // Refusals reach the page only as answers; none shows a message box.
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(NativeHostTest, RefusesHostileRequestsWithoutStartingAnything)
{
    // Each request is wrong in one way. The cases are: not JSON; a missing or mistyped method or
    // args; a root that is not an object; a wrong count or type of args; and a hand-off carrying a
    // space option, a NUL or a command. Also refused are an unknown method and a ProcessCheck name
    // holding a newline or 257 characters.
    const std::string requests[] = {
        "not json",
        R"({"method":"Run"})",
        R"({"method":"Run","args":"GameId=g|"})",
        R"({"method":7,"args":[]})",
        R"(["Run"])",
        R"({"method":"Run","args":[]})",
        R"({"method":"Run","args":[["GameId=g|InstallUrl=http://h/x|"]]})",
        R"({"method":"Run","args":[42]})",
        R"({"method":"Run","args":["GameId=g|InstallUrl=http://h/x|", "--second"]})",
        R"({"method":"Run","args":["GameId=g|InstallUrl=http://h/x| --evil"]})",
        R"({"method":"Run","args":["GameId=g|InstallUrl=http://h/x|\u0000"]})",
        R"({"method":"Run","args":["/bin/sh -c reboot"]})",
        R"({"method":"Shutdown","args":[]})",
        R"({"method":"GetInfo","args":[]})",
        R"({"method":"GetSystemInfo","args":[1]})",
        R"({"method":"ProcessCheck","args":["a\nb"]})",
        R"({"method":"ProcessCheck","args":[")" + std::string(257, 'x') + "\"]}",
    };
    for (const std::string& request : requests)
    {
        control::sJsonValue answer;
        std::string reason;
        // Even a refusal must be valid JSON, with a non-empty error member and no result member.
        ASSERT_TRUE(control::ParseJson(host.Answer(request), answer, reason)) << request;
        const control::sJsonValue* error = answer.Member("error");
        ASSERT_NE(error, nullptr) << request;
        EXPECT_FALSE(error->text.empty());
        EXPECT_EQ(answer.Member("result"), nullptr);
    }
    EXPECT_TRUE(services.starts.empty());
    // No window was searched, so ProcessCheck was refused before looking.
    EXPECT_EQ(services.windowSearches, 0);
}

TEST_F(NativeHostTest, StaysUpAfterAnOversizeRequestAndEndsWithItsInput)
{
    // The oversize body is sent whole; the host must skip exactly its bytes and then read the next
    // two frames in step.
    std::string input = Frame(R"({"method":"GetInfo","args":["a"]})") +
                        Frame(std::string(control::kMaxRequestBytes + 10, ' ')) + Frame("{bad") +
                        Frame(R"({"method":"ProcessCheck","args":[""]})");
    std::string output;
    control::CFrameReader reader(StringReader(input, 4096));
    EXPECT_EQ(
        host.Serve(reader, [&](const char* data, size_t size) { return output.append(data, size), true; }),
        0);
    std::vector<std::string> answers = Frames(output);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], R"({"result":""})");
    EXPECT_NE(answers[1].find("larger than"), std::string::npos);
    EXPECT_NE(answers[2].find("not valid JSON"), std::string::npos);
    EXPECT_EQ(answers[3], R"({"result":"0"})");

    // The message box of a failed start reaches the page as the error.
    services.launcherPresent = false;
    // With the launcher missing, the failed start's E:80003 text comes back inside the answer.
    std::string missing = host.Answer(std::string(R"({"method":"Run","args":[")") + kHandOff + "\"]}");
    EXPECT_NE(missing.find("(E:80003)"), std::string::npos);
}

TEST(NativeHostCaller, OnlyTheExtensionOrNoCallerIsServed)
{
    struct
    {
        std::vector<std::string> arguments;
        bool allowed;
    } cases[] = {
        {{}, true},
        {{"chrome-extension://lcbmkngeeajnhhohijfdjaobgonickhh/"}, true},
        {{"/usr/lib/mozilla/native-messaging-hosts/com.velmora.launch_control.json",
          "launch-control@velmora.example"},
         true},
        {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, false},
        {{"/x.json", "other@example.com"}, false},
    };
    // Allowed callers are: no arguments, the one allowed extension origin, or a manifest path
    // followed by the allowed extension id. Any other origin or id is refused.
    for (const auto& c : cases)
        EXPECT_EQ(control::IsAllowedCaller(c.arguments), c.allowed);

    testsupport::CFakeControlServices services;
    control::CVelmoraControl velmoraLx(services);
    // Built with false, this host answers even GetInfo with an error.
    control::CNativeHost refused(velmoraLx, false, {{L"127.0.0.1", 0}});
    EXPECT_NE(refused.Answer(R"({"method":"GetInfo","args":["a"]})").find("\"error\""), std::string::npos);
}
