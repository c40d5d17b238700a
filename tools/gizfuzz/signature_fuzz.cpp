// Fuzz target for the signature block of an update package, which is
// read before anything in it is verified: any bytes as the end of a file
// (also of a longer one), then as a whole file verified against the
// built-in key.
#include "platform/signature.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const uint64_t before : {uint64_t(0), uint64_t(1) << 20, ~uint64_t(0) - size}) {
    sig::SignatureBlock block;
    std::string error;
    if (sig::ParseSignatureBlock(bytes, before + size, &block, &error)) {
      // What a parse gives lies inside the file and the bounds.
      if (block.facts.packageBytes > before + size || block.digest.size() != 32 || block.signature.size() != 64 ||
          block.facts.product.empty() || block.facts.product.size() > 64 || block.facts.kind.empty() ||
          block.facts.version.empty())
        __builtin_trap();
    } else if (error.empty()) {
      __builtin_trap();
    }
  }
  // Verified as a whole file: what passes states what its block says.
  const QString path = fuzzinput::WriteInput(QStringLiteral("update.giz"), data, size);
  sig::SignedFacts facts;
  sig::SignatureBlock block;
  std::string error;
  if (sig::VerifyFile(path.toStdString(), sig::BuiltInPublicKey(), &facts, &error) &&
      (!sig::ParseSignatureBlock(bytes, size, &block, &error) || facts.product != block.facts.product ||
       facts.kind != block.facts.kind || facts.version != block.facts.version ||
       facts.packageBytes != block.facts.packageBytes))
    __builtin_trap();
  return 0;
}
