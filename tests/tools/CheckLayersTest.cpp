// The layer check itself: a probe file planted in a tree of its own, one way to reach the system per
// case. A check that misses one lets the platform boundary leak without anyone noticing.
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace stdfs = std::filesystem;

#ifndef _WIN32
// Each case plants one line in one file and expects a given verdict from scripts/check-layers.sh:
// mentions inside comments, string literals, member calls and method definitions must pass,
// platform/ and tests/ may reach the system, and direct calls, forbidden headers, back edges
// between launcher folders and an unknown launcher folder must fail.
TEST(CheckLayers, EveryWayToTheSystemOutsidePlatformAndEveryBackEdgeFails)
{
    // file is the path of the probe under the tree's root, line is its whole content, and passes
    // is the expected verdict.
    struct
    {
        const char* file;
        const char* line;
        bool passes;
    } cases[] = {
        {"launcher/info/Probe.cpp", "int x = 0;", true},
        {"launcher/info/Probe.cpp", "// std::getenv(\"HOME\") is what platform/ does", true},
        {"launcher/info/Probe.cpp", "const char* t = \"remove(a)\";", true},
        {"launcher/info/Probe.cpp", "void f(Q& q) { q.remove(1); q->system(2); }", true},
        {"launcher/info/Probe.cpp", "int Cls::time() { return 0; }", true},
        {"platform/fs/Probe.cpp", "#include <filesystem>\nint u = ::unlink(\"x\");", true},
        {"tests/zpak/Probe.cpp", "#include <fstream>", true},
        {"launcher/info/Probe.cpp", "const char* h = std::getenv(\"HOME\");", false},
        {"launcher/info/Probe.cpp", "const char* h = getenv(\"HOME\");", false},
        {"launcher/info/Probe.cpp", "int r = std::system(\"ls\");", false},
        {"launcher/info/Probe.cpp", "auto* t = std::localtime(&now);", false},
        {"launcher/info/Probe.cpp", "std::remove(\"a\");", false},
        {"launcher/info/Probe.cpp", "rename(\"a\", \"b\");", false},
        {"launcher/info/Probe.cpp", "FILE* f = fopen(\"a\", \"r\");", false},
        {"launcher/info/Probe.cpp", "auto t = std::time(nullptr);", false},
        {"launcher/info/Probe.cpp", "int r = ::unlink(\"x\");", false},
        {"zpak/common/Probe.cpp", "#include <filesystem>", false},
        {"zpak/common/Probe.h", "#include <fstream>", false},
        {"tools/zpak/Probe.cpp", "#include <ctime>", false},
        {"launcher/report/Probe.cpp", "#include <boost/asio/ip/tcp.hpp>", false},
        {"launcher/script/Probe.cpp", "#include <boost/interprocess/ipc/message_queue.hpp>", false},
        {"launcher/script/Probe.cpp", "#include <unistd.h>", false},
        {"control/Probe.cpp", "#include \"zpak/common/CommonFunction.h\"", false},
        // The launcher's folders run one way: down the layer order passes, a back edge fails.
        {"launcher/script/Probe.cpp", "#include \"launcher/workflow/LauncherImplement.h\"", true},
        {"launcher/gui/Probe.h", "#include \"launcher/report/ActionReport.h\"", true},
        {"launcher/program/Probe.cpp", "#include \"launcher/restart/DefaultRestartProcess.h\"", true},
        {"launcher/app/Probe.cpp", "#include \"launcher/gui/LauncherGUI.h\"", false},
        {"launcher/workflow/Probe.cpp", "#include \"launcher/script/ScriptApi.h\"", false},
        {"launcher/patch/Probe.h", "#include \"launcher/process/StartProcess.h\"", false},
        {"launcher/info/Probe.cpp", "#include \"launcher/report/ActionReport.h\"", false},
        {"launcher/newfolder/Probe.cpp", "int x = 0;", false},
        {"zpak/pak/Probe.cpp", "#include \"launcher/app/Components.h\"", false},
        {"platform/fs/Probe.cpp", "#include \"zpak/common/Format.h\"", false},
    };
    // Every case runs the script separately, so one case's result cannot mask another's.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // A fresh tree for each case holds only its probe, so any hit comes from that single line.
        testsupport::TempDir root;
        // The file is written with its parent folders created, so the path alone places the probe
        // in a layer.
        testsupport::WriteFileBytes(stdfs::path(root.NativePath()) / c.file, std::string(c.line) + "\n");
        std::string out, err;
        // The script and the tree path are quoted for bash, so spaces in either path do not split
        // the command.
        const int exit = testsupport::RunCommand("bash '" + testsupport::SourceDir() +
                                                     "/scripts/check-layers.sh' '" + root.NativePath() + "'",
                                                 &out, &err);
        // Exit status 0 means the check passed; on a mismatch the script's output is printed, so
        // the failing rule can be seen.
        EXPECT_EQ(exit == 0, c.passes) << out << err;
        if (!c.passes)
        {
            // A failing run must also name the probe's file in its standard output, so a report
            // points at the offending source.
            EXPECT_NE(out.find(c.file), std::string::npos) << "the hit names its file: " << out;
        }
    }
}
#endif
