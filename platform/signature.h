#pragma once
// The maker's signature on an update package or installer: a block
// appended after the package, so that the package reader and the
// self-extractor never see it once it is stripped.
//
//   package bytes (N)
//   block: "LXSIG01\n", u32 len + product, u32 len + kind, u32 len + version,
//          32-byte SHA-256 of the N package bytes, u64 N,
//          64-byte Ed25519 signature over every block byte before it,
//          u32 block length, "LXSIGEND"
//
// Integers are little-endian. The signature covers the product code, the
// kind ("updater" or "installer"), the version and the digest of the whole
// package, so a signed file cannot be passed off as another product, kind
// or version, and a changed byte anywhere breaks it. The cryptography is
// OpenSSL's (EVP, Ed25519 and SHA-256). Pure standard C++ besides, so the
// signing tool links no Qt.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sig {

struct SignedFacts {
  std::string product;  // "lxr"
  std::string kind;     // "updater" or "installer"
  std::string version;  // "1.0.1"
  uint64_t packageBytes = 0;
};

// The public key the build was made with (PEM), from the file named by the
// CMake option LEXORIN_UPDATE_PUBLIC_KEY.
const std::string& BuiltInPublicKey();

// Appends a signature block to a copy of in, written to out (in and out may
// be the same file). privateKeyPem: an Ed25519 private key in PEM.
bool SignFile(const std::string& privateKeyPem, const std::string& in, const std::string& out,
              const SignedFacts& facts, std::string* error);

// Checks the block at the end of the file open at fd against
// publicKeyPem: the block's layout, the digest of the package bytes before
// it and the signature. Fills facts only when everything holds. The
// package is read in pieces through fd, never held whole, so what is
// checked is what the descriptor reaches, whatever happens to any name.
bool VerifyFd(int fd, const std::string& publicKeyPem, SignedFacts* facts, std::string* error);
// The same for a file opened by its path.
bool VerifyFile(const std::string& path, const std::string& publicKeyPem, SignedFacts* facts,
                std::string* error);

// The fields of a signature block as it stands, before anything in it is
// verified: the facts (packageBytes: where the block begins), the bytes
// the signature covers, the package digest and the signature.
struct SignatureBlock {
  SignedFacts facts;
  std::string signedBytes;
  std::string digest;     // 32 bytes
  std::string signature;  // 64 bytes
};
// The longest block there is (three fields of 64 bytes).
constexpr size_t kMaxSignatureBlockBytes = 8 + 3 * (4 + 64) + 32 + 8 + 64 + 4 + 8;
// Reads the block at the end of a file of fileSize bytes from tail, the
// file's last bytes (at most kMaxSignatureBlockBytes are needed). Every
// length is checked against what is there; false with *error otherwise.
bool ParseSignatureBlock(const std::string& tail, uint64_t fileSize, SignatureBlock* block, std::string* error);

// Cuts the file open at fd (for writing) back to its package bytes, after
// VerifyFd.
bool StripSignature(int fd, uint64_t packageBytes, std::string* error);

// "sha256:" and the hex SHA-256 of the raw public key; empty for a PEM
// that holds no Ed25519 public key.
std::string KeyFingerprint(const std::string& publicKeyPem);
// True when the build trusts the development key kept in the tree, whose
// private half everyone has.
bool BuiltInKeyIsDevelopmentKey();

}  // namespace sig
