// "keygen" and "sign": the operator's key pair and detached signatures of files a server hands out.
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/Printable.h"
#include "tools/zpak/ServedFile.h"
#include "tools/zpak/Signing.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/message/ResultCodes.h"

#include <cstdio>
#include <vector>

namespace zpak_cli
{
namespace
{
// The file's whole text when it is small enough to be a key file.
bool ReadKeyText(const std::string& path, std::string& text)
{
    const std::wstring wide = platform::text::Utf8ToWide(path);
    platform::fs::sFileStat st;
    if (!platform::fs::Stat(wide, st) || st.isDirectory || st.size > 4096) return false;
    return ZP::ReadWholeFile(wide, text);
}

// An absolute path with "." and ".." folded away, "/" between its parts; the current folder stands
// in front of a relative one. The root is kept as the system writes it ("/", "C:/").
std::wstring Absolute(const std::wstring& path)
{
    std::wstring text = ZP::BackslashToSlash(path);
    if (platform::fs::RootLength(text) == 0)
        text = ZP::BackslashToSlash(platform::fs::CurrentDirectory()) + L"/" + text;
    const size_t rootLength = platform::fs::RootLength(text);
    std::wstring root = text.substr(0, rootLength);
    if (root.empty() || root.back() != L'/') root += L'/';
    std::vector<std::wstring> parts;
    size_t start = rootLength;
    while (start <= text.size())
    {
        size_t slash = text.find(L'/', start);
        if (slash == std::wstring::npos) slash = text.size();
        std::wstring part = text.substr(start, slash - start);
        if (part == L"..")
        {
            if (!parts.empty()) parts.pop_back();
        }
        else if (!part.empty() && part != L".")
            parts.push_back(part);
        start = slash + 1;
    }
    std::wstring out = root;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? L"/" : L"") + parts[i];
    return out;
}
} // namespace

int LoadSecretKeyFile(const std::string& path, ZP::sSecretKey& key)
{
    std::string text;
    if (!ReadKeyText(path, text))
        return PrintError(ZP::kErrorFileRead, "read the key", platform::text::Utf8ToWide(path)),
               ZP::kErrorFileRead;
    if (!ZP::DecodeSecretKey(text, key))
        return PrintError(ZP::kErrorPublicKey, "read the key", platform::text::Utf8ToWide(path)),
               ZP::kErrorPublicKey;
    return ZP::kResultOk;
}

int LoadPublicKeyFile(const std::string& path, ZP::sPublicKey& key)
{
    std::string text;
    if (!ReadKeyText(path, text))
        return PrintError(ZP::kErrorFileRead, "read the key", platform::text::Utf8ToWide(path)),
               ZP::kErrorFileRead;
    if (!ZP::DecodePublicKey(text, key))
        return PrintError(ZP::kErrorPublicKey, "read the key", platform::text::Utf8ToWide(path)),
               ZP::kErrorPublicKey;
    return ZP::kResultOk;
}

int SignTreeFile(const ZP::sSecretKey& key, const std::wstring& root, const std::wstring& serverPath)
{
    const std::wstring path = ZP::JoinPath(root, serverPath);
    std::string bytes;
    if (!ZP::ReadWholeFile(path, bytes))
        return PrintError(ZP::kErrorFileRead, "read", path), ZP::kErrorFileRead;
    std::string signature = ZP::SignFileBytes(key, platform::text::WideToUtf8(serverPath), bytes);
    if (signature.empty()) return PrintError(ZP::kErrorEncrypt, "sign", path), ZP::kErrorEncrypt;
    // Signatures are deterministic: one already in place under the same key stays untouched.
    if (int r = PutServedFile(ZP::SignatureOf(path), signature); r != ZP::kResultOk) return r;
    return ZP::kResultOk;
}

int CmdKeygen(const CCommandLine& line)
{
    const std::wstring path = platform::text::Utf8ToWide(line.Operand(0));
    ZP::sPublicKey publicKey;
    ZP::sSecretKey secretKey;
    if (ZP::GenerateKeyPair(publicKey, secretKey) != ZP::kResultOk)
        return PrintError(ZP::kResultFail, "generate a key pair for", path);
    // An existing key is never overwritten: whatever it signed would no longer verify.
    for (const std::wstring& file : {path, path + L".pub"})
        if (platform::fs::Exists(file) || platform::fs::IsSymlink(file))
            return PrintError(ZP::kErrorFileCreate, "create (it exists and is never overwritten)", file);
    if (!platform::fs::CreatePrivateFile(path, ZP::EncodeSecretKey(secretKey)))
        return PrintError(ZP::kErrorFileCreate, "create", path);
    // The public key is meant to be handed around: an ordinary file.
    if (!ZP::WriteWholeFile(path + L".pub", ZP::EncodePublicKey(publicKey)))
    {
        platform::fs::RemoveFile(path);
        return PrintError(ZP::kErrorFileCreate, "create", path + L".pub");
    }
    std::printf("public key %s", ZP::EncodePublicKey(publicKey).c_str());
    return 0;
}

int CmdSign(const CCommandLine& line)
{
    std::wstring root;
    if (auto folder = line.Value("--root")) root = Absolute(platform::text::Utf8ToWide(*folder));
    ZP::sSecretKey key;
    if (LoadSecretKeyFile(line.Operand(0), key) != ZP::kResultOk) return 1;
    for (size_t i = 1; i < line.OperandCount(); ++i)
    {
        const std::wstring file = platform::text::Utf8ToWide(line.Operand(i));
        std::wstring serverPath;
        if (!root.empty())
        {
            const std::wstring full = Absolute(file);
            const std::wstring prefix = root.back() == L'/' ? root : root + L"/";
            if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0)
                return PrintError(ZP::kErrorInvalidFileName, "sign (not below --root)", file);
            serverPath = full.substr(prefix.size());
            if (SignTreeFile(key, root, serverPath) != ZP::kResultOk) return 1;
        }
        else
        {
            // Without a root the path as given is the server path: it must stay below here.
            serverPath = ZP::BackslashToSlash(file);
            if (serverPath.empty() || serverPath[0] == L'/' ||
                Absolute(serverPath) != Absolute(L"") + L"/" + serverPath)
                return PrintError(ZP::kErrorInvalidFileName, "sign (not below the current folder)", file);
            if (SignTreeFile(key, L".", serverPath) != ZP::kResultOk) return 1;
        }
        std::printf("signed %s\n", PrintableName(serverPath).c_str());
    }
    return 0;
}

} // namespace zpak_cli
