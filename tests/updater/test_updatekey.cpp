// Which update key a build may trust: the build's own key logic, run by
// cmake on a scratch project, warns in every configure that trusts the
// development key and refuses it in a release build and at install time
// unless allowed; one's own key passes quietly.
#include "tests/support/testenv.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

struct CmakeRun {
  int code = -1;
  QString output;
};

CmakeRun Cmake(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(LEXORIN_CMAKE), args);
  CmakeRun r;
  if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit) r.code = p.exitCode();
  r.output = QString::fromUtf8(p.readAll());
  return r;
}

// A fresh Ed25519 public key in PEM.
QByteArray OwnPublicKey() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, static_cast<int>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

}  // namespace

TEST(UpdateKey, AReleaseOrAnInstallRefusesTheDevelopmentKeyUnlessAllowed) {
  QTemporaryDir dir;
  const QString src = dir.path() + "/src";
  testenv::WriteFile(src + "/CMakeLists.txt",
                     "cmake_minimum_required(VERSION 3.25)\nproject(keycheck NONE)\ninclude(\"" LEXORIN_SOURCE_DIR
                     "/cmake/UpdateKey.cmake\")\ninstall(FILES marker.txt DESTINATION .)\n");
  testenv::WriteFile(src + "/marker.txt", "installed");
  const QString own = dir.path() + "/own.pub", rewrapped = dir.path() + "/dev-rewrapped.pub";
  testenv::WriteFile(own, OwnPublicKey());
  // The development key with its lines cut differently: the same key.
  QByteArray dev = testenv::ReadFile(LEXORIN_SOURCE_DIR "/keys/development-only-signing.pub");
  QByteArray body = dev;
  body.replace("-----BEGIN PUBLIC KEY-----", "").replace("-----END PUBLIC KEY-----", "").replace("\n", "");
  QByteArray wrapped = "-----BEGIN PUBLIC KEY-----\n";
  for (qsizetype i = 0; i < body.size(); i += 16) wrapped += body.mid(i, 16) + "\r\n";
  testenv::WriteFile(rewrapped, wrapped + "-----END PUBLIC KEY-----\n");

  struct Case {
    const char* name;
    const char* type;
    QString key;  // empty: the default
    bool allow;
    bool configures, warns, installs;
  };
  const Case cases[] = {
      {"a development build with the development key", "RelWithDebInfo", "", false, true, true, false},
      {"a release build with the development key", "Release", "", false, false, true, false},
      {"a release build with the development key in another layout", "Release", rewrapped, false, false, true, false},
      {"a release build with the development key, allowed", "Release", "", true, true, true, true},
      {"a release build with one's own key", "Release", own, false, true, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString build = dir.path() + QStringLiteral("/b%1").arg(n), prefix = dir.path() + QStringLiteral("/p%1").arg(n);
    ++n;
    QStringList args = {"-S", src, "-B", build, QStringLiteral("-DCMAKE_BUILD_TYPE=") + c.type};
    if (!c.key.isEmpty()) args << "-DLEXORIN_UPDATE_PUBLIC_KEY=" + c.key;
    if (c.allow) args << "-DLEXORIN_ALLOW_DEVELOPMENT_KEY=ON";
    const CmakeRun configure = Cmake(args);
    EXPECT_EQ(configure.code == 0, c.configures) << configure.output.toStdString();
    EXPECT_EQ(configure.output.contains("DEVELOPMENT UPDATE KEY"), c.warns) << configure.output.toStdString();
    if (!c.configures) continue;
    const CmakeRun install = Cmake({"--install", build, "--prefix", prefix});
    EXPECT_EQ(install.code == 0, c.installs) << install.output.toStdString();
    EXPECT_EQ(QFile::exists(prefix + "/marker.txt"), c.installs);  // a refused install puts nothing in place
  }
}
