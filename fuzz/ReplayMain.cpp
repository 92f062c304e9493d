// Replays inputs through a fuzz target without libFuzzer: every file of the folders given, and every
// file given, once each in name order. The normal build links each target with this, so the test run
// checks that no input kept in the corpora (found faults among them) fails again.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        std::filesystem::path given(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(given, ec))
        {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::directory_iterator(given, ec))
                if (entry.is_regular_file()) found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        }
        else if (std::filesystem::is_regular_file(given, ec))
            inputs.push_back(given);
        else
        {
            std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argv[i]);
            return 2;
        }
    }
    auto start = std::chrono::steady_clock::now();
    for (const auto& path : inputs)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail())
        {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        // The name first: a replay that dies shows which input did it.
        std::fprintf(stderr, "replay: %s\n", path.filename().c_str());
        // A copy of exactly the input's size, so a read past its end is caught by the sanitizer build.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        static uint8_t none = 0;
        LLVMFuzzerTestOneInput(exact.empty() ? &none : exact.data(), exact.size());
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("replay: %zu inputs in %lld ms\n", inputs.size(), static_cast<long long>(ms.count()));
    return 0;
}
