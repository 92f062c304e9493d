/*
 * Builds the signed message from a normalized server path and a BLAKE2b-512 digest, signs and
 * verifies it with detached Ed25519 signatures, and moves keys and signatures as single base64
 * lines. Hashing goes through CBlake2bStream, which keeps libsodium's generichash state in its own
 * aligned buffer; the two subclasses fix the digest at 64 or 32 bytes. Signing, verifying, key
 * generation and hashing call Ready first. The pinned key lives in two file-scope globals that
 * CScopedPinnedKey saves and restores around a scope.
 */
#include "zpak/sign/Signature.h"

#include "platform/text/TextCodec.h"
#include "zpak/message/ResultCodes.h"

#include <sodium.h>

#include <atomic>

namespace ZP
{
namespace
{
constexpr char kDomain[] = "velmora-signed-file-v1";
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// A failed start is remembered, so every later call answers false without trying again.
bool Ready()
{
    // sodium_init may be called from several threads; it answers 1 once it has run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Cuts spaces, tabs, CR and LF from both ends; a text of blanks only gives an empty view.
std::string_view Trimmed(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string EncodeLine(const uint8_t* bytes, size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, kBase64);
    text.resize(text.size() - 1); // the terminating zero
    return text + "\n";
}

// Exactly size bytes from one line of base64.
bool DecodeLine(std::string_view text, uint8_t* bytes, size_t size)
{
    if (!Ready()) return false;
    std::string_view line = Trimmed(text);
    // Only the exact padded length passes. The macro's count includes the terminating zero, so 32
    // key bytes need 44 characters and 64 signature or secret-key bytes need 88.
    if (line.empty() || line.size() != sodium_base64_ENCODED_LEN(size, kBase64) - 1) return false;
    size_t decoded = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes, size, line.data(), line.size(), nullptr, &decoded, &end, kBase64) != 0)
        return false;
    // Also rejects a line that libsodium stopped reading early, so stray characters inside the
    // trimmed line fail the decode.
    return decoded == size && end == line.data() + line.size();
}

std::string Message(std::string_view serverPath, const sFileDigest& digest)
{
    const std::string path = NormalizeServerPath(serverPath);
    std::string message(kDomain, sizeof kDomain); // with its zero
    const uint32_t length = static_cast<uint32_t>(path.size());
    // Length bytes go low first: a path "a/b" adds 03 00 00 00.
    for (int i = 0; i < 4; ++i)
        message.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    message += path;
    message.append(reinterpret_cast<const char*>(digest.bytes.data()), digest.bytes.size());
    return message;
}

sFileDigest DigestOf(std::string_view bytes)
{
    CFileDigester digester;
    digester.Add(bytes.data(), bytes.size());
    return digester.Finish();
}

int VerifyMessage(const sPublicKey& key, const std::string& message, std::string_view signatureFile)
{
    uint8_t signature[kSignatureBytes];
    // A malformed signature file gives the same result as a wrong signature.
    if (!DecodeLine(signatureFile, signature, sizeof signature)) return kErrorSignatureBad;
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.bytes.data()) == 0
               ? kResultOk
               : kErrorSignatureBad;
}

sPublicKey g_pinned;
// SetPinnedKey copies the key before it stores this flag, and PinnedKey reads the flag first.
std::atomic<bool> g_hasPinned{false};
} // namespace

CBlake2bStream::CBlake2bStream(size_t length) : m_length(length)
{
    // The assertion stops a build in which libsodium's state would not fit the 384-byte buffer.
    static_assert(sizeof(crypto_generichash_state) <= sizeof m_state);
    Ready();
    // No key is used; m_length picks the digest size, which is 64 for CFileDigester and 32 for
    // CContentHasher.
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(m_state), nullptr, 0, m_length);
}

void CBlake2bStream::Add(const char* data, size_t size)
{
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(m_state),
                              reinterpret_cast<const unsigned char*>(data), size);
}

void CBlake2bStream::Finish(uint8_t* out)
{
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(m_state), out, m_length);
}

CFileDigester::CFileDigester() : CBlake2bStream(sizeof(sFileDigest::bytes)) {}

sFileDigest CFileDigester::Finish()
{
    sFileDigest digest;
    CBlake2bStream::Finish(digest.bytes.data());
    return digest;
}

CContentHasher::CContentHasher() : CBlake2bStream(sizeof(sContentHash::bytes)) {}

sContentHash CContentHasher::Finish()
{
    sContentHash hash;
    CBlake2bStream::Finish(hash.bytes.data());
    return hash;
}

sContentHash ContentHash(std::string_view bytes)
{
    CContentHasher hasher;
    hasher.Add(bytes.data(), bytes.size());
    return hasher.Finish();
}

sSecretKey::~sSecretKey()
{
    sodium_memzero(bytes.data(), bytes.size());
}

int GenerateKeyPair(sPublicKey& publicKey, sSecretKey& secretKey)
{
    if (!Ready()) return kResultFail;
    return crypto_sign_keypair(publicKey.bytes.data(), secretKey.bytes.data()) == 0 ? kResultOk : kResultFail;
}

std::string EncodePublicKey(const sPublicKey& key)
{
    return EncodeLine(key.bytes.data(), key.bytes.size());
}

bool DecodePublicKey(std::string_view text, sPublicKey& key)
{
    return DecodeLine(text, key.bytes.data(), key.bytes.size());
}

std::string EncodeSecretKey(const sSecretKey& key)
{
    return EncodeLine(key.bytes.data(), key.bytes.size());
}

bool DecodeSecretKey(std::string_view text, sSecretKey& key)
{
    return DecodeLine(text, key.bytes.data(), key.bytes.size());
}

std::string SignFileBytes(const sSecretKey& key, std::string_view serverPath, std::string_view bytes)
{
    // Any failure, including a library that could not start, gives an empty string.
    if (!Ready()) return {};
    const std::string message = Message(serverPath, DigestOf(bytes));
    uint8_t signature[kSignatureBytes];
    if (crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), key.bytes.data()) != 0)
        return {};
    return EncodeLine(signature, sizeof signature);
}

int VerifyFileBytes(const sPublicKey& key, std::string_view serverPath, std::string_view bytes,
                    std::string_view signatureFile)
{
    return VerifyMessage(key, Message(serverPath, DigestOf(bytes)), signatureFile);
}

int VerifyFileDigest(const sPublicKey& key, std::string_view serverPath, const sFileDigest& digest,
                     std::string_view signatureFile)
{
    return VerifyMessage(key, Message(serverPath, digest), signatureFile);
}

std::string ShortDigestHex(std::string_view bytes)
{
    const sContentHash hash = ContentHash(bytes);
    char hex[sizeof hash.bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash.bytes.data(), hash.bytes.size());
    // The buffer also holds the zero that sodium_bin2hex writes; the returned string leaves it
    // out, keeping exactly 64 digits.
    return std::string(hex, sizeof hash.bytes * 2);
}

std::string NormalizeShortDigestHex(std::string_view text)
{
    std::string_view digits = Trimmed(text);
    // Counted after trimming, so 64 digits with blanks around them pass, but 63 or 65 digits give
    // an empty string.
    if (digits.size() != 64) return {};
    std::string out;
    for (char c : digits)
    {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        out.push_back(c);
    }
    return out;
}

std::string NormalizeServerPath(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    // Every leading slash goes, so "//a/b" and "\\a\\b" both become "a/b"; a path made only of
    // slashes becomes empty.
    size_t first = out.find_first_not_of('/');
    return first == std::string::npos ? std::string() : out.substr(first);
}

std::string ServerPathOfUrl(std::wstring_view url)
{
    const std::string text = platform::text::WideToUtf8(url);
    size_t start = text.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t slash = text.find('/', start);
    // A URL with no slash after its host has no path and yields an empty string.
    if (slash == std::string::npos) return {};
    size_t end = text.find_first_of("?#", slash);
    // The view starts at the slash after the host and stops before any "?" or "#"; the final
    // normalization removes that leading slash.
    std::string_view raw = std::string_view(text).substr(slash, end == std::string::npos ? end : end - slash);
    std::string decoded;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        auto hex = [](char c) -> int
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // An escape decodes only when two hex digits follow the percent, so "%20" becomes a space
        // while "%4" or "%zz" stay as written.
        if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0)
        {
            decoded.push_back(static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2])));
            i += 2;
        }
        else
            decoded.push_back(raw[i]);
    }
    return NormalizeServerPath(decoded);
}

void SetPinnedKey(const sPublicKey* key)
{
    if (key) g_pinned = *key;
    g_hasPinned.store(key != nullptr);
}

const sPublicKey* PinnedKey()
{
    return g_hasPinned.load() ? &g_pinned : nullptr;
}

CScopedPinnedKey::CScopedPinnedKey(const sPublicKey* key)
    : m_had(PinnedKey() != nullptr), m_previous(g_pinned)
{
    SetPinnedKey(key);
}

CScopedPinnedKey::~CScopedPinnedKey()
{
    SetPinnedKey(m_had ? &m_previous : nullptr);
}

} // namespace ZP
