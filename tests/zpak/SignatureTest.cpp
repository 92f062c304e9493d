// Detached signatures of server files: what a signature binds (bytes, server path, key), the
// documented message format, and the text forms of keys and signatures.
#include "zpak/sign/Signature.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <string>

namespace
{
struct sKeys
{
    ZP::sPublicKey publicKey;
    ZP::sSecretKey secretKey;
    // Each instance holds a fresh key pair, so two instances give two unrelated keys.
    sKeys() { EXPECT_EQ(ZP::GenerateKeyPair(publicKey, secretKey), ZP::kResultOk); }
};

// The length is given explicitly so the embedded zero byte and the trailing 0xff byte are part of
// the signed bytes.
const std::string kBytes = std::string("local game = 1\n\0\xff", 17);
} // namespace

TEST(Signature, HoldsOnlyForTheSameBytesPathAndKey)
{
    sKeys keys, other;
    const std::string signature = ZP::SignFileBytes(keys.secretKey, "install/GameInfo.dat", kBytes);
    ASSERT_FALSE(signature.empty());
    EXPECT_EQ(ZP::VerifyFileBytes(keys.publicKey, "install/GameInfo.dat", kBytes, signature), ZP::kResultOk);
    // The same path written with a leading slash or backslashes is the same path.
    EXPECT_EQ(ZP::VerifyFileBytes(keys.publicKey, "/install\\GameInfo.dat", kBytes, signature),
              ZP::kResultOk);

    std::string flipped = kBytes;
    // Index 16 is the last byte, so a single bit at the very end must already break the signature.
    flipped[16] ^= 0x01;
    struct
    {
        const char* what;
        const ZP::sPublicKey& key;
        std::string path;
        std::string bytes;
        std::string signature;
    } refused[] = {
        {"one bit of the file", keys.publicKey, "install/GameInfo.dat", flipped, signature},
        {"one byte more", keys.publicKey, "install/GameInfo.dat", kBytes + "x", signature},
        {"served under another name", keys.publicKey, "install/LauncherInfo.dat", kBytes, signature},
        {"in another folder", keys.publicKey, "other/GameInfo.dat", kBytes, signature},
        {"another key", other.publicKey, "install/GameInfo.dat", kBytes, signature},
        {"empty signature file", keys.publicKey, "install/GameInfo.dat", kBytes, ""},
        {"cut signature", keys.publicKey, "install/GameInfo.dat", kBytes, signature.substr(0, 40)},
        {"two signatures", keys.publicKey, "install/GameInfo.dat", kBytes, signature + signature},
        {"not base64", keys.publicKey, "install/GameInfo.dat", kBytes, std::string(88, '*')},
    };
    for (const auto& c : refused)
        EXPECT_EQ(ZP::VerifyFileBytes(c.key, c.path, c.bytes, c.signature), ZP::kErrorSignatureBad) << c.what;
}

// Operators may sign with other tools: the message is the one the header documents.
TEST(Signature, SignsTheDocumentedMessage)
{
    sKeys keys;
    const std::string path = "Datas/가/a.bin_20260101_120000.dat";
    const std::string signature = ZP::SignFileBytes(keys.secretKey, path, kBytes);
    unsigned char raw[ZP::kSignatureBytes];
    size_t length = 0;
    // The final character is the newline, which base64 decoding would reject.
    ASSERT_EQ(sodium_base642bin(raw, sizeof raw, signature.data(), signature.size() - 1, nullptr, &length,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    ASSERT_EQ(length, sizeof raw);
    ASSERT_EQ(signature.back(), '\n');

    // The 22-character context string is followed by its terminating zero byte, giving 23 bytes.
    std::string message("velmora-signed-file-v1", 23);
    const uint32_t size = static_cast<uint32_t>(path.size());
    // The path length goes in as four little-endian bytes, so a 37-byte path adds 37, 0, 0, 0.
    message += std::string{static_cast<char>(size), static_cast<char>(size >> 8),
                           static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
    message += path;
    unsigned char digest[64];
    // A 64-byte unkeyed BLAKE2b digest of the file bytes ends the message, after the length and
    // the path.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(kBytes.data()),
                       kBytes.size(), nullptr, 0);
    message.append(reinterpret_cast<const char*>(digest), sizeof digest);
    EXPECT_EQ(crypto_sign_verify_detached(raw, reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size(), keys.publicKey.bytes.data()),
              0);
}

TEST(Signature, KeysTravelAsOneLineOfBase64)
{
    sKeys keys;
    const std::string line = ZP::EncodePublicKey(keys.publicKey);
    // A 32-byte key encodes as 44 base64 characters with padding, and the newline makes 45.
    EXPECT_EQ(line.size(), 45u);
    EXPECT_EQ(line.back(), '\n');
    ZP::sPublicKey back;
    // Leading spaces and a CRLF ending are tolerated when decoding.
    ASSERT_TRUE(ZP::DecodePublicKey("  " + line.substr(0, 44) + "\r\n", back));
    EXPECT_EQ(back.bytes, keys.publicKey.bytes);
    ZP::sSecretKey secret;
    ASSERT_TRUE(ZP::DecodeSecretKey(ZP::EncodeSecretKey(keys.secretKey), secret));
    EXPECT_EQ(secret.bytes, keys.secretKey.bytes);

    // Refused lines are empty, one character short, two keys, a secret key, and a space inside the
    // key.
    for (const std::string& bad :
         {std::string(), line.substr(0, 43), line + line, ZP::EncodeSecretKey(keys.secretKey),
          line.substr(0, 20) + " " + line.substr(20)})
        EXPECT_FALSE(ZP::DecodePublicKey(bad, back)) << bad;
    // A public key's line does not decode as a secret key.
    EXPECT_FALSE(ZP::DecodeSecretKey(line, secret));
}

TEST(Signature, ServerPathOfAUrlIsItsPathBelowTheHost)
{
    struct
    {
        const wchar_t* url;
        const char* path;
    } cases[] = {
        {L"http://127.0.0.1:8080/install/GameInfo.dat", "install/GameInfo.dat"},
        {L"https://patch.example.com//launcher/LauncherContents/VelmoraLauncher",
         "launcher/LauncherContents/VelmoraLauncher"},
        {L"http://h/a%20b/%EA%B0%80.dat?x=1#top", "a b/가.dat"},
        {L"http://h/%zz%4", "%zz%4"},
        {L"127.0.0.1/install/GameInfo.dat", "install/GameInfo.dat"},
        {L"http://h", ""},
    };
    // Leading slashes are dropped, percent escapes are decoded, and the query and fragment are cut
    // off. Malformed escapes are kept as they stand, a URL without a scheme still yields its path,
    // and a host alone yields an empty path.
    for (const auto& c : cases)
        EXPECT_EQ(ZP::ServerPathOfUrl(c.url), c.path);
}
