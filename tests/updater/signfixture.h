#pragma once
// Signing for the updater's tests: the key the build signs with (whose
// public half the programs carry) and a stranger's key made on the spot.
#include "platform/signature.h"
#include "tests/support/testenv.h"

#include <QString>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string>

namespace signfix {

inline std::string MakerKey() {
  return testenv::ReadFile(QStringLiteral(LEXORIN_UPDATE_SIGNING_KEY)).toStdString();
}

inline std::string StrangerKey() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

inline bool Sign(const QString& in, const QString& out, const std::string& product, const std::string& kind,
                 const std::string& version, const std::string& key = MakerKey()) {
  sig::SignedFacts f;
  f.product = product;
  f.kind = kind;
  f.version = version;
  std::string err;
  return sig::SignFile(key, in.toStdString(), out.toStdString(), f, &err);
}

// A program file for test packages: a shell script that stays up a few
// seconds, carrying a version stamp ("a.b.c.d") as our build embeds it.
inline std::string Program(const std::string& say, const std::string& stamp) {
  std::string s = "#!/bin/sh\necho " + say + "\nexec sleep 3\n# ";
  s += '\x7f';
  s += "LXVER:" + stamp;
  s += '\0';
  s += "\n";
  return s;
}

}  // namespace signfix
