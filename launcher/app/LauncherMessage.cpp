/*
 * Gives each result code its display text. The pak library's table is asked first. Only codes it
 * does not know are looked up in the launcher's own table. A code found in neither gets the
 * library's unknown-error text.
 */
#include "launcher/app/LauncherMessage.h"

#include "platform/text/TextCodec.h"
#include "zpak/message/MessageTables.h"
#include "zpak/message/ResultCodes.h"

namespace
{
// Sorted by code.
const ZP::sMessageEntry kLauncherMessages[] = {
    {ZP::kErrorDiskFull, L"하드 디스크 용량 부족"},
    {ZP::kErrorLauncherRename, L"런처 파일명 변경 오류"},
    {ZP::kErrorCloneCreate, L"클론 생성 오류"},
    {ZP::kErrorWindowResourceCreate, L"윈도우 리소스 생성 오류"},
    {ZP::kErrorWindowResourceLoad, L"윈도우 리소스 로딩 오류"},
    {ZP::kErrorThreadCreate, L"쓰레드 생성 오류"},
    {ZP::kLauncherVersionSame, L"동일한 런처 버젼"},
    {ZP::kLauncherVersionDiffers, L"서로 다른 런처 버젼"},
    {ZP::kRestartNeeded, L"재시작 필요"},
    {ZP::kUpdateNeeded, L"업데이트 필요"},
    {ZP::kErrorInstanceMutex, L"중복실행 오류"},
    {ZP::kErrorLauncherSameGameRuns, L"런처 중복 실행_동일한 게임"},
    {ZP::kErrorLauncherOtherGameRuns, L"런처 중복 실행_다른 게임"},
    {ZP::kErrorApplicationRuns, L"런처 중복 실행_게임 실행 중"},
    {ZP::kErrorPatcherRuns, L"런처 중복 실행_패처 실행 중"},
    {ZP::kErrorGameInstall, L"게임 설치 중 오류"},
    {ZP::kErrorRefusedServerNames,
     L"서버 파일리스트에 허용되지 않는 파일 이름이 있어 일부 파일을 받지 않았습니다."},
    {ZP::kErrorSignatureMissing, L"서버 파일의 서명이 없습니다. 파일을 사용하지 않았습니다."},
    {ZP::kErrorSignatureBad, L"서버 파일의 서명이 올바르지 않습니다. 파일을 사용하지 않았습니다."},
    {ZP::kErrorListRollback, L"서버 파일리스트의 버전이 이 게임 폴더가 이미 받은 버전보다 낮습니다."},
    {ZP::kErrorLauncherDowngrade, L"런처 정보 파일이 지금보다 낮은 런처 버전을 지정했습니다."},
    {ZP::kErrorDownloadTooLarge, L"서버가 허용된 크기보다 큰 데이터를 보냈습니다."},
    {ZP::kErrorPublicKey, L"공개 키를 읽을 수 없습니다."},
    {ZP::kErrorHandOffHostRefused, L"실행 정보의 설치 주소가 허용되지 않은 서버를 가리킵니다."},
};
// The count comes from the array's size, so adding a row needs no other change. The row must still
// keep the table's code order.
const size_t kLauncherMessageCount = sizeof(kLauncherMessages) / sizeof(kLauncherMessages[0]);
} // namespace

const wchar_t* CLauncherMessage::GetMessage(int code)
{
    const wchar_t* library = ZP::CPatchSystemMessage::GetMessage(code);
    // A library miss is detected by comparing its answer, ignoring case, against the unknown-error
    // text. A library text equal to that text would also fall through to the launcher table.
    if (platform::text::CompareNoCase(library, ZP::kUnknownErrorText) != 0) return library;
    const wchar_t* own = ZP::FindMessage(kLauncherMessages, kLauncherMessageCount, code);
    // A code missing from both tables gives the unknown-error text, not null.
    return own ? own : ZP::kUnknownErrorText;
}
