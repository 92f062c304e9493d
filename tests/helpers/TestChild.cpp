// A small program the process tests start on every system in place of shell scripts. Its arguments
// are steps done in order:
//
//     --sleep MS                  waits
//     --write FILE TEXT           writes TEXT and a line end to FILE (replacing it)
//     --args FILE                 writes the remaining arguments to FILE joined by "|", with a line end
//     --record FILE               writes the remaining arguments to FILE, each on a line of its own
//     --run PROGRAM ARG... --end  runs PROGRAM with the arguments and waits for it
//     --exit CODE                 ends with CODE
//
// Without --exit it ends with 0. A file beside it named like it with ".steps" (".exe" dropped) holds
// steps, one a line, that come before the arguments it was given: a copy served as an installer, or
// standing in for the launcher, which others start without the test's arguments, gets its steps so.
#include "platform/process/Process.h"
#include "platform/text/TextCodec.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
void WriteLine(const std::string& path, const std::string& text)
{
    // Written aside and renamed, so a reader polling for the file never sees it half written.
    std::filesystem::path target = std::filesystem::u8path(path);
    std::filesystem::path part = target;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text << "\n";
    }
    std::error_code ec;
    std::filesystem::rename(part, target, ec);
}

std::vector<std::string> StepsBeside(std::string self)
{
    if (self.size() > 4 && self.compare(self.size() - 4, 4, ".exe") == 0) self.resize(self.size() - 4);
    std::vector<std::string> steps;
    std::ifstream in(std::filesystem::u8path(self + ".steps"), std::ios::binary);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        steps.push_back(line);
    }
    return steps;
}

int Steps(const std::vector<std::string>& a)
{
    for (size_t i = 1; i < a.size(); ++i)
    {
        const bool hasOne = i + 1 < a.size();
        if (a[i] == "--sleep" && hasOne)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(a[++i].c_str())));
        }
        else if (a[i] == "--write" && i + 2 < a.size())
        {
            WriteLine(a[i + 1], a[i + 2]);
            i += 2;
        }
        else if (a[i] == "--args" && hasOne)
        {
            std::string joined;
            for (size_t j = i + 2; j < a.size(); ++j)
                joined += (j > i + 2 ? "|" : "") + a[j];
            WriteLine(a[i + 1], joined);
            return 0;
        }
        else if (a[i] == "--record" && hasOne)
        {
            std::string lines;
            for (size_t j = i + 2; j < a.size(); ++j)
                lines += (j > i + 2 ? "\n" : "") + a[j];
            WriteLine(a[i + 1], lines);
            return 0;
        }
        else if (a[i] == "--run" && hasOne)
        {
            std::wstring program = platform::text::Utf8ToWide(a[++i]);
            std::vector<std::wstring> arguments;
            while (++i < a.size() && a[i] != "--end")
                arguments.push_back(platform::text::Utf8ToWide(a[i]));
            platform::process::Process run;
            if (run.Start(program, arguments) != 0) return 3;
            run.Wait(-1);
        }
        else if (a[i] == "--exit" && hasOne)
        {
            return std::atoi(a[i + 1].c_str());
        }
        else
        {
            return 2;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args{argv[0]};
    for (const std::string& step : StepsBeside(argv[0]))
        args.push_back(step);
    args.insert(args.end(), argv + 1, argv + argc);
    return Steps(args);
}
