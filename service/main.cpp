// lexorin-service --port N --data DIR: the stand-in service on 127.0.0.1.
#include "service/service.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Written only by OnSignal and polled by main; sig_atomic_t is the type the C standard lets a
// handler write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int port = 18080;
  QString data = QStringLiteral("service-data");
  const QStringList args = app.arguments();
  // Each flag takes the next argument. A flag with nothing after it, or any other word, prints the
  // usage and exits with 2. A non-numeric --port gives 0, so start() picks an ephemeral port.
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) port = args[++i].toInt();
    else if (args[i] == "--data" && i + 1 < args.size()) data = args[++i];
    else {
      std::fprintf(stderr, "usage: lexorin-service [--port N] [--data DIR]\n");
      return 2;
    }
  }
  service::Service svc(data);
  const int bound = svc.start(port);
  if (bound < 0) {
    std::fprintf(stderr, "lexorin-service: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("lexorin-service listening on %s\n", svc.baseUrl().toUtf8().constData());
  std::fflush(stdout);
  // Handlers are installed after the listening line is printed. main then polls every 100 ms and
  // calls stop() so the listener thread is joined before exit.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) ::usleep(100000);
  svc.stop();
  return 0;
}
