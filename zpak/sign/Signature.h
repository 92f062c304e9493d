#pragma once
// Detached Ed25519 signatures over the files a patch server hands out.
//
// A signature covers a file's bytes and the path it is served under, so a signed file cannot be
// passed off under another name. The signed message is
//
//     "velmora-signed-file-v1" 0x00
//     the server path's length in bytes (4 bytes, little-endian)
//     the server path (UTF-8, "/" between folders, no leading "/")
//     BLAKE2b-512 of the file's bytes (64 bytes)
//
// and the signature travels as "<file>.sig" beside the file: the 64 signature bytes in base64 on one
// line. Public keys are 32 bytes and secret keys 64 bytes, each written as one line of base64.
//
// Which path a file is signed under: a file of a game's patch tree by its path below the tree's root
// (the URL a patch run is given); every other file by the path of its URL below the host.
#include "zpak/common/ZpakLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZP
{

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;
constexpr size_t kSignatureBytes = 64;
constexpr uint32_t kSignatureFileCeiling = limits::kSignatureFileCeiling;
constexpr const wchar_t* kSignatureSuffix = L".sig";

struct sPublicKey
{
    std::array<uint8_t, kPublicKeyBytes> bytes{};
};

struct sSecretKey
{
    std::array<uint8_t, kSecretKeyBytes> bytes{};
    sSecretKey() = default;
    sSecretKey(const sSecretKey&) = default;
    sSecretKey& operator=(const sSecretKey&) = default;
    // A secret key leaves no copy in freed memory.
    ~sSecretKey();
};

// 1, or 0 when the crypto library could not start.
int GenerateKeyPair(sPublicKey& publicKey, sSecretKey& secretKey);

// One line of base64 with its line end; Decode takes the line with or without it (and surrounding
// blanks) and fails on anything else, also on a key of the wrong length.
std::string EncodePublicKey(const sPublicKey& key);
bool DecodePublicKey(std::string_view text, sPublicKey& key);
std::string EncodeSecretKey(const sSecretKey& key);
bool DecodeSecretKey(std::string_view text, sSecretKey& key);

// BLAKE2b-512 of a file's bytes, the part of the signed message that stands for them. A file too
// large to hold in memory is hashed piece by piece.
struct sFileDigest
{
    std::array<uint8_t, 64> bytes{};
};
// BLAKE2b of bytes given piece by piece, with the digest length the owner chooses.
class CBlake2bStream
{
public:
    explicit CBlake2bStream(size_t length);
    void Add(const char* data, size_t size);

protected:
    void Finish(uint8_t* out);

private:
    alignas(64) unsigned char m_state[384];
    size_t m_length;
};

class CFileDigester : public CBlake2bStream
{
public:
    CFileDigester();
    sFileDigest Finish();
};

// BLAKE2b-256 of a file's content: the strong hash a signed manifest states for every file, and how
// the launcher information names the launcher's own files.
struct sContentHash
{
    std::array<uint8_t, 32> bytes{};
    bool operator==(const sContentHash&) const = default;
};
class CContentHasher : public CBlake2bStream
{
public:
    CContentHasher();
    sContentHash Finish();
};
sContentHash ContentHash(std::string_view bytes);

// The ".sig" file's content for bytes served under serverPath; empty when signing failed.
std::string SignFileBytes(const sSecretKey& key, std::string_view serverPath, std::string_view bytes);
// 1 when signatureFile is a signature of bytes under serverPath by key; kErrorSignatureBad otherwise
// (also for a signature file that is not one line of base64 of the right length).
int VerifyFileBytes(const sPublicKey& key, std::string_view serverPath, std::string_view bytes,
                    std::string_view signatureFile);
int VerifyFileDigest(const sPublicKey& key, std::string_view serverPath, const sFileDigest& digest,
                     std::string_view signatureFile);

// BLAKE2b-256 of bytes as 64 lowercase hex digits: how the launcher information names the exact
// launcher files of its version (what `b2sum -l 256` prints).
std::string ShortDigestHex(std::string_view bytes);
// 64 hex digits of either case, blanks around them allowed; the digits in lowercase, or empty.
std::string NormalizeShortDigestHex(std::string_view text);

// "/" between folders and no leading "/"; "\\" counts as "/".
std::string NormalizeServerPath(std::string_view path);
// The path of a URL below its host ("http://h:1/a/b%20c.dat?x" -> "a/b c.dat"): percent escapes
// decoded, query and fragment dropped.
std::string ServerPathOfUrl(std::wstring_view url);

// The key this process trusts: a launcher's pinned key, set once at start-up (null: none, the
// launcher accepts unsigned servers). Tests override it with CScopedPinnedKey.
void SetPinnedKey(const sPublicKey* key);
const sPublicKey* PinnedKey();

class CScopedPinnedKey
{
public:
    explicit CScopedPinnedKey(const sPublicKey* key);
    ~CScopedPinnedKey();
    CScopedPinnedKey(const CScopedPinnedKey&) = delete;
    CScopedPinnedKey& operator=(const CScopedPinnedKey&) = delete;

private:
    bool m_had;
    sPublicKey m_previous;
};

} // namespace ZP
