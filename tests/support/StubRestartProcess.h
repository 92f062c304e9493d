#pragma once
// A stand-in restart process: it replaces nothing, holds a launcher information record of its own
// and answers Restart() with what the test sets, counting the calls.
#include "launcher/app/RestartProcess.h"
#include "launcher/info/LauncherInfo.h"

#include <vector>

namespace testsupport
{

class CStubRestartProcess : public CRestartProcess
{
public:
    int Initialize() override { return ZP::kResultOk; }
    void Finalize() override {}
    void SetConnector(CObjectConnector*) override {}
    CLauncherInfo* GetLauncherInfo() override { return offersInfo ? &info : nullptr; }
    int Restart() override
    {
        ++calls;
        if (!answers.empty())
        {
            const int next = answers.front();
            answers.erase(answers.begin());
            return next;
        }
        return answer;
    }

    CLauncherInfo info;
    // Off for a subject that must run without the launcher's record.
    bool offersInfo = true;
    int answer = ZP::kResultOk;
    // Answered first, in order, before `answer`.
    std::vector<int> answers;
    int calls = 0;
};

} // namespace testsupport
