// Digests on BCrypt (CNG); each call opens its own algorithm and hash objects.
#include "platform/crypto.h"

// <windows.h> must come first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <vector>

namespace tv::crypto {
namespace {

const wchar_t* AlgorithmFor(unsigned algorithm) {
  switch (algorithm) {
    case kCalgMd5:
      return BCRYPT_MD5_ALGORITHM;
    case kCalgSha1:
      return BCRYPT_SHA1_ALGORITHM;
    case kCalgSha256:
      return BCRYPT_SHA256_ALGORITHM;
    default:
      return nullptr;
  }
}

bool Ok(NTSTATUS status) { return status >= 0; }

}  // namespace

bool Digest(unsigned algorithm, std::string_view data, std::string& out) {
  out.clear();
  const wchar_t* name = AlgorithmFor(algorithm);
  if (!name) return false;
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!Ok(BCryptOpenAlgorithmProvider(&alg, name, nullptr, 0))) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD size = 0, got = 0;
  bool ok = Ok(BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&size),
                                 sizeof size, &got, 0)) &&
            Ok(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes a ULONG length: feed large inputs in pieces.
  const char* p = data.data();
  size_t left = data.size();
  while (ok && left > 0) {
    ULONG chunk = left > (1u << 30) ? (1u << 30) : static_cast<ULONG>(left);
    ok = Ok(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(p)), chunk, 0));
    p += chunk;
    left -= chunk;
  }
  std::vector<unsigned char> digest(size);
  ok = ok && Ok(BCryptFinishHash(hash, digest.data(), size, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (ok) out.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  return ok;
}

}  // namespace tv::crypto
