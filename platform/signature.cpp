/*
 * Signs a package by appending a block with its product, kind, version, SHA-256 digest and length,
 * signed with Ed25519, and checks such a block back. SignFile digests the input through a
 * descriptor, builds and signs the block, then appends it to a copy or to the input itself.
 * VerifyFd reads only the file's last bytes, ParseSignatureBlock checks every length in them, and
 * the signature is verified before the package prefix is hashed again and compared. StripSignature
 * then cuts the file back to its package bytes.
 */
#include "platform/signature.h"

#include "platform/uniquefd.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace sig {

extern const char kBuiltInPublicKeyPem[];  // generated from the build's key file
extern const bool kBuiltInKeyIsDevelopment;  // the build's key is the one kept in the tree

namespace {

// Both magics are eight characters; exactly eight bytes of each are written and compared, never
// the terminating null.
constexpr char kMagic[] = "LXSIG01\n";
constexpr char kEndMagic[] = "LXSIGEND";
constexpr size_t kDigestBytes = 32;
constexpr size_t kSignatureBytes = 64;
constexpr size_t kFooterBytes = 4 + 8;  // block length, end magic
// Product, kind and version are short words; anything longer is not ours.
constexpr uint32_t kMaxFieldBytes = 64;
// Ties the header's limit to these sizes: 8 + 3*68 + 32 + 8 + 64 + 12 = 328 bytes.
static_assert(kMaxSignatureBlockBytes == 8 + 3 * (4 + kMaxFieldBytes) + kDigestBytes + 8 + kSignatureBytes + kFooterBytes);

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Folds n little-endian bytes from the last one down: 10 02 00 00 gives 0x0210.
uint64_t GetLE(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Null for unreadable PEM; a key of another algorithm is freed as key goes out of scope.
Pkey ReadKey(const std::string& pem, bool isPrivate) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Pkey key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // Only Ed25519 keys: another algorithm is not what the block promises.
  if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// SHA-256 of the first n bytes of the file open at fd, read in pieces.
bool DigestPrefix(int fd, uint64_t n, unsigned char out[kDigestBytes]) {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<char> buf(1 << 16);
  uint64_t done = 0;
  while (done < n) {
    // At most 64 KiB per read; pread takes an explicit offset, so the descriptor's file position
    // is neither used nor moved.
    const size_t want = n - done < buf.size() ? static_cast<size_t>(n - done) : buf.size();
    const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // An end of file before n bytes fails the digest rather than covering fewer bytes.
    if (got <= 0) return false;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(got)) != 1) return false;
    done += static_cast<uint64_t>(got);
  }
  unsigned int len = 0;
  return EVP_DigestFinal_ex(ctx.get(), out, &len) == 1 && len == kDigestBytes;
}

bool ReadAt(int fd, uint64_t pos, unsigned char* out, size_t n) {
  for (size_t got = 0; got < n;) {
    const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(pos + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

using Fd = UniqueFd;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

const std::string& BuiltInPublicKey() {
  static const std::string key(kBuiltInPublicKeyPem);
  return key;
}

bool SignFile(const std::string& privateKeyPem, const std::string& inPath, const std::string& outPath,
              const SignedFacts& facts, std::string* error) {
  Pkey key = ReadKey(privateKeyPem, true);
  if (!key) return Fail(error, "not an Ed25519 private key");
  // One to 64 bytes per field, the range ParseSignatureBlock accepts.
  for (const std::string* f : {&facts.product, &facts.kind, &facts.version})
    if (f->empty() || f->size() > kMaxFieldBytes) return Fail(error, "product, kind and version must be short words");

  std::ifstream in(inPath, std::ios::binary);
  // The digest reads through this descriptor; the stream is kept for copying.
  const Fd inFd(::open(inPath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!in || inFd.fd < 0 || ::fstat(inFd.fd, &st) != 0) return Fail(error, "cannot read " + inPath);
  // The size at fstat time: the digest and the recorded length cover exactly these n bytes.
  const uint64_t n = static_cast<uint64_t>(st.st_size);
  unsigned char digest[kDigestBytes];
  if (!DigestPrefix(inFd.fd, n, digest)) return Fail(error, "cannot read " + inPath);

  std::string block(kMagic, 8);
  for (const std::string* f : {&facts.product, &facts.kind, &facts.version}) {
    PutU32(block, static_cast<uint32_t>(f->size()));
    block += *f;
  }
  block.append(reinterpret_cast<const char*>(digest), kDigestBytes);
  PutU64(block, n);
  MdCtx ctx(EVP_MD_CTX_new());
  unsigned char signature[kSignatureBytes];
  size_t sigLen = sizeof signature;
  // Ed25519 signs in one shot with no separate digest, hence the null digest type and
  // EVP_DigestSign over the whole block.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &sigLen, reinterpret_cast<const unsigned char*>(block.data()),
                     block.size()) != 1 ||
      sigLen != kSignatureBytes)
    return Fail(error, "signing failed");
  block.append(reinterpret_cast<const char*>(signature), kSignatureBytes);
  // The length counts the footer: with fields lxr, updater and 1.0.1 the signed part is 75 bytes,
  // plus 64 for the signature and 12, giving 151.
  PutU32(block, static_cast<uint32_t>(block.size() + kFooterBytes));
  block.append(kEndMagic, 8);

  // Copy (unless signing in place), then append.
  if (outPath != inPath) {
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    in.clear();
    in.seekg(0);
    out << in.rdbuf();
    if (!out) return Fail(error, "cannot write " + outPath);
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::app);
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  // Closing flushes, so the check below also sees errors from the last write.
  out.close();
  if (!out) return Fail(error, "cannot write " + outPath);
  return true;
}

bool ParseSignatureBlock(const std::string& tail, uint64_t fileSize, SignatureBlock* out, std::string* error) {
  // The tail may not claim more bytes than the file holds and must hold at least the footer.
  if (fileSize < kFooterBytes || tail.size() < kFooterBytes || tail.size() > fileSize) return Fail(error, "no signature");
  const auto* footer = reinterpret_cast<const unsigned char*>(tail.data() + tail.size() - kFooterBytes);
  if (std::memcmp(footer + 4, kEndMagic, 8) != 0) return Fail(error, "no signature");
  const uint64_t blockLen = GetLE(footer, 4);
  // The lower bound is a block with three empty fields, which the walk below rejects; blockLen
  // must fit both the file and the given tail.
  if (blockLen < 8 + 3 * 4 + kDigestBytes + 8 + kSignatureBytes + kFooterBytes ||
      blockLen > kMaxSignatureBlockBytes || blockLen > fileSize || blockLen > tail.size())
    return Fail(error, "damaged signature block");
  const uint64_t n = fileSize - blockLen;
  const auto* block = reinterpret_cast<const unsigned char*>(tail.data() + tail.size() - blockLen);

  // Walk the fields, every length checked against what is left.
  const size_t signedLen = static_cast<size_t>(blockLen) - kFooterBytes - kSignatureBytes;
  if (std::memcmp(block, kMagic, 8) != 0) return Fail(error, "damaged signature block");
  size_t at = 8;
  SignatureBlock got;
  for (std::string* f : {&got.facts.product, &got.facts.kind, &got.facts.version}) {
    if (at + 4 > signedLen) return Fail(error, "damaged signature block");
    const uint64_t len = GetLE(block + at, 4);
    at += 4;
    // A zero, over-long or overrunning length ends the parse.
    if (len == 0 || len > kMaxFieldBytes || at + len > signedLen) return Fail(error, "damaged signature block");
    f->assign(reinterpret_cast<const char*>(block + at), static_cast<size_t>(len));
    at += static_cast<size_t>(len);
  }
  // Exactly the digest and size must remain: in the example at is 35, and 35 + 32 + 8 = 75, so no
  // stray bytes sit in the signed part.
  if (at + kDigestBytes + 8 != signedLen) return Fail(error, "damaged signature block");
  got.facts.packageBytes = GetLE(block + at + kDigestBytes, 8);
  // The recorded size must equal the file size minus the block length, so footer and signed size
  // agree.
  if (got.facts.packageBytes != n) return Fail(error, "damaged signature block");
  // The fields are copied out only after every check, so out changes only on success.
  got.signedBytes.assign(reinterpret_cast<const char*>(block), signedLen);
  got.digest.assign(reinterpret_cast<const char*>(block + at), kDigestBytes);
  got.signature.assign(reinterpret_cast<const char*>(block + signedLen), kSignatureBytes);
  *out = std::move(got);
  return true;
}

bool VerifyFd(int fd, const std::string& publicKeyPem, SignedFacts* facts, std::string* error) {
  Pkey key = ReadKey(publicKeyPem, false);
  if (!key) return Fail(error, "no usable public key");
  struct stat st {};
  // Only a regular file, whose fstat size is its length, is checked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "cannot read the file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < kFooterBytes) return Fail(error, "no signature");

  // The block is never longer than kMaxSignatureBlockBytes: its part of
  // the file is read at once, then parsed in memory.
  std::string tail(static_cast<size_t>(std::min<uint64_t>(size, kMaxSignatureBlockBytes)), '\0');
  // A file shorter than 328 bytes is read whole as the tail.
  if (!ReadAt(fd, size - tail.size(), reinterpret_cast<unsigned char*>(tail.data()), tail.size()))
    return Fail(error, "cannot read the file");
  SignatureBlock block;
  if (!ParseSignatureBlock(tail, size, &block, error)) return false;

  // The signature is checked first, so the full read of the package happens only for a block the
  // key signed.
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(block.signature.data()), kSignatureBytes,
                       reinterpret_cast<const unsigned char*>(block.signedBytes.data()), block.signedBytes.size()) != 1)
    return Fail(error, "bad signature");

  unsigned char digest[kDigestBytes];
  // Hashed again through the same descriptor, up to the size the signed block records.
  if (!DigestPrefix(fd, block.facts.packageBytes, digest)) return Fail(error, "cannot read the file");
  if (CRYPTO_memcmp(digest, block.digest.data(), kDigestBytes) != 0)
    return Fail(error, "the file does not match its signature");
  if (facts) *facts = block.facts;
  return true;
}

bool VerifyFile(const std::string& path, const std::string& publicKeyPem, SignedFacts* facts, std::string* error) {
  const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return Fail(error, "cannot read the file");
  return VerifyFd(file.fd, publicKeyPem, facts, error);
}

bool StripSignature(int fd, uint64_t packageBytes, std::string* error) {
  // Only truncates: fd must be open for writing, and nothing here checks the block again.
  if (::ftruncate(fd, static_cast<off_t>(packageBytes)) != 0) return Fail(error, "cannot cut the signature off");
  return true;
}

std::string KeyFingerprint(const std::string& publicKeyPem) {
  Pkey key = ReadKey(publicKeyPem, false);
  unsigned char raw[32];
  size_t len = sizeof raw;
  // Empty for a PEM without an Ed25519 public key or when its raw 32 bytes cannot be taken.
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1) return std::string();
  unsigned char digest[kDigestBytes];
  unsigned int digestLen = 0;
  if (EVP_Digest(raw, len, digest, &digestLen, EVP_sha256(), nullptr) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out = "sha256:";
  // Each byte becomes two lowercase hex digits, high nibble first: 0xa7 gives a7, so the result is
  // 7 + 64 characters.
  for (unsigned int i = 0; i < digestLen; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

bool BuiltInKeyIsDevelopmentKey() { return kBuiltInKeyIsDevelopment; }

}  // namespace sig
