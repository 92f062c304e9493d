#pragma once
// The key files of "keygen", "sign", "publish --sign" and "patch --public-key", and the signing of
// one file of a server tree.
#include "zpak/sign/Signature.h"

#include <string>

namespace zpak_cli
{

// Each prints what went wrong on stderr and returns the result code (1 on success).
int LoadSecretKeyFile(const std::string& path, ZP::sSecretKey& key);
int LoadPublicKeyFile(const std::string& path, ZP::sPublicKey& key);
// Writes "<root>/<serverPath>.sig" for the file root/serverPath.
int SignTreeFile(const ZP::sSecretKey& key, const std::wstring& root, const std::wstring& serverPath);

} // namespace zpak_cli
