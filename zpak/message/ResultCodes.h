#pragma once
// Named result codes. 1 is success and 0 a plain failure; 12001-12112 are internet errors (see
// platform/net); the rest are the pak library's codes. The launcher's own (14091-14106, and from
// 14110 on) are here too so that every module names a code the same way.

namespace ZP
{

constexpr int kResultOk = 1;
constexpr int kResultFail = 0;

// The platform's internet errors (no connection, a refused or cut connection, a stall).
constexpr int kErrorInternetFirst = 12001;
constexpr int kErrorInternetLast = 12112;

constexpr int kErrorInvalidString = 14002;
constexpr int kErrorInvalidPointer = 14003;
constexpr int kErrorInvalidData = 14004;
constexpr int kErrorInvalidFileName = 14005;
// A file that has to be there could not be reached in time.
constexpr int kErrorInvalidHandle = 14007;
constexpr int kErrorDataSize = 14008;
constexpr int kErrorInvalidParameter = 14009;
constexpr int kErrorMemory = 14010;
constexpr int kErrorBufferOverrun = 14011;
constexpr int kErrorFileMissing = 14012;
constexpr int kErrorProcessCreate = 14013;
constexpr int kErrorFileOpen = 14014;
constexpr int kErrorFileCreate = 14015;
constexpr int kErrorFileWrite = 14016;
constexpr int kErrorFileRead = 14017;
constexpr int kErrorFileSearch = 14021;
constexpr int kErrorNoDiskSpace = 14031;
constexpr int kErrorUnpack = 14038;
constexpr int kErrorDownload = 14042;
constexpr int kErrorInternetSession = 14048;
constexpr int kErrorUrlConnect = 14049;
constexpr int kErrorInternetQuery = 14051;
constexpr int kErrorHttp400 = 14052;
constexpr int kErrorHttp403 = 14053;
constexpr int kErrorHttp404 = 14054;
constexpr int kErrorPakBroken = 14055;
constexpr int kErrorFileSize = 14066;
constexpr int kErrorNoRecord = 14069;
constexpr int kErrorCrcMismatch = 14071;
constexpr int kErrorSumMismatch = 14072;
constexpr int kErrorNoCrc = 14073;
constexpr int kErrorCompress = 14078;
constexpr int kErrorDecompress = 14079;
constexpr int kErrorEncrypt = 14080;
constexpr int kErrorDecrypt = 14081;
constexpr int kErrorNotOpen = 14082;
constexpr int kErrorAlreadyOpen = 14083;
constexpr int kErrorStopped = 14085;
constexpr int kErrorNoUrl = 14087;
constexpr int kErrorAddFileInfo = 14088;
// Beyond the launcher's range, added with the pak writers' locks and name checks.
// Another run writes the game folder or pak set (or inspects it while a writer asks).
constexpr int kErrorPakLocked = 14107;
// A relative name longer than a record holds (255 UTF-16 units).
constexpr int kErrorNameTooLong = 14108;

// The launcher's own.
constexpr int kErrorDiskFull = 14091;
constexpr int kErrorLauncherRename = 14092;
constexpr int kErrorCloneCreate = 14093;
constexpr int kErrorWindowResourceCreate = 14094;
constexpr int kErrorWindowResourceLoad = 14095;
constexpr int kErrorThreadCreate = 14096;
constexpr int kLauncherVersionSame = 14097;
constexpr int kLauncherVersionDiffers = 14098;
constexpr int kRestartNeeded = 14099;
constexpr int kUpdateNeeded = 14100;
constexpr int kErrorInstanceMutex = 14101;
constexpr int kErrorLauncherSameGameRuns = 14102;
constexpr int kErrorLauncherOtherGameRuns = 14103;
constexpr int kErrorApplicationRuns = 14104;
constexpr int kErrorPatcherRuns = 14105;
constexpr int kErrorGameInstall = 14106;
// The server's file list named files outside the game folder; the run skipped them.
constexpr int kErrorRefusedServerNames = 14110;
// Signed updates (a launcher with a pinned key, zpak patch --public-key).
// A file that must be signed came without its ".sig".
constexpr int kErrorSignatureMissing = 14111;
// Its signature does not match its bytes, its server path or the trusted key.
constexpr int kErrorSignatureBad = 14112;
// The signed list version is lower than the highest one the game folder accepted before.
constexpr int kErrorListRollback = 14113;
// The launcher information file names an older launcher than the one running.
constexpr int kErrorLauncherDowngrade = 14114;
// The server sent more bytes than the signed list states or the ceiling for the file allows.
constexpr int kErrorDownloadTooLarge = 14115;
// A public key (file or build setting) that is not one line of base64 of 32 bytes.
constexpr int kErrorPublicKey = 14116;
// The hand-off's installer address names a host (or scheme) the launcher was not built to use.
constexpr int kErrorHandOffHostRefused = 14117;
// A symbolic link (Windows: a reparse point) stands where a file is written: nothing was written
// through it.
constexpr int kErrorFileIsLink = 14118;
// A publish would take loose files or most of the game away from every player; it needs --force.
constexpr int kErrorPublishRemoves = 14119;
// A delta that does not apply: damaged, made for another base, or stating another result size.
constexpr int kErrorDeltaBad = 14120;
// A file too large to be patched by delta (the player would hold it twice in memory).
constexpr int kErrorDeltaTooLarge = 14121;
// Bytes whose strong hash is not the one the signed manifest states for them.
constexpr int kErrorHashMismatch = 14122;
// A manifest that is not one: damaged, truncated, of another format, or too large.
constexpr int kErrorManifestBad = 14123;

// A failure on the way to the server, which the same request may get past later: the internet
// errors, no session or connection, and a transfer that broke off. A server's own answer (400, 403,
// 404) or refused content is not one: asking again would be answered alike.
constexpr bool IsNetworkFailure(int result)
{
    return (result >= kErrorInternetFirst && result <= kErrorInternetLast) ||
           result == kErrorInternetSession || result == kErrorUrlConnect || result == kErrorInternetQuery ||
           result == kErrorDownload;
}

} // namespace ZP
