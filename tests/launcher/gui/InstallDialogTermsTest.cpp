// The terms box is filled from the terms source on 127.0.0.1, a page as the text it reads as; a
// source that cannot be read leaves the box empty with an error line, and the player may still agree.
#include "tests/launcher/gui/InstallDialogBench.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/log/ZpakLog.h"

#include <gtest/gtest.h>

#include <string>

using InstallDialogTerms = installdialogtest::InstallDialogBench;

TEST_F(InstallDialogTerms, TermsComeFromTheSourceOrStayEmpty)
{
    testsupport::TestHttpServer server;
    // Saved with a byte-order mark, as editors often save it.
    server.SetContent("/terms.txt", "\xEF\xBB\xBF제1조 (목적)\r\n이 약관은 서비스 이용 조건을 정합니다.");
    server.SetContent("/terms.html",
                      "<html><head><title>약관</title></head><body><p>제1조 (목적)<br>이 약관은 "
                      "&quot;서비스&quot; 이용 조건을 정합니다.</p><p>제2조</p></body></html>");
    const struct
    {
        std::string path;
        const wchar_t* terms;
    } cases[] = {{"/terms.txt", L"제1조 (목적)\r\n이 약관은 서비스 이용 조건을 정합니다."},
                 {"/terms.html", L"제1조 (목적)\r\n이 약관은 \"서비스\" 이용 조건을 정합니다.\r\n\r\n제2조"},
                 {"/missing.txt", L""}};
    for (const auto& c : cases)
    {
        const size_t mark = ZP::GetLog()->GetHeldLines().size();
        auto dialog = Make();
        dialog->SetInstallFolder(dir.Path());
        dialog->SetTermsSource(platform::text::Utf8ToWide(server.Url(c.path)));
        player->act = [](installdialogtest::CWindow& w) { w.PostCommand(kIdInstallAgree); };
        EXPECT_EQ(dialog->DoModal(), kInstallAgreed) << c.path;
        EXPECT_EQ(dialog->GetTermsText(), c.terms);
        EXPECT_EQ(Shown(kIdInstallTerms).text, c.terms);
        bool errorLine = false;
        const std::vector<std::wstring> lines = ZP::GetLog()->GetHeldLines();
        for (size_t i = mark; i < lines.size(); ++i)
            errorLine |= lines[i].find(L"CInstallDialog::PrepareTermsDlg, Line : 483") != std::wstring::npos;
        EXPECT_EQ(errorLine, *c.terms == L'\0') << c.path;
    }
}
