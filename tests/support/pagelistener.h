#pragma once
// A loopback HTTP listener for page tests: answers from a table of pages
// (404 for the rest, a redirect where one is named) and records every
// request line it receives.
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace testenv {

class PageListener : public QObject {
 public:
  struct Page {
    QByteArray type, body;
    QByteArray location;  // when set: a redirect there
  };
  QStringList requests;
  int connections = 0;
  QMap<QString, Page> pages;  // by path

  PageListener() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections;
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          const QByteArray head = s->readAll();
          const QByteArray line = head.left(head.indexOf("\r\n"));
          requests << QString::fromLatin1(line);
          const QString path = QString::fromLatin1(line.split(' ').value(1));
          const Page page = pages.value(path, {"text/plain", {}, {}});
          const QByteArray status = !pages.contains(path)      ? "404 Not Found"
                                    : !page.location.isEmpty() ? "302 Found"
                                                               : "200 OK";
          s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + page.type +
                   (page.location.isEmpty() ? QByteArray() : "\r\nLocation: " + page.location) +
                   "\r\nContent-Length: " + QByteArray::number(page.body.size()) + "\r\nConnection: close\r\n\r\n" +
                   page.body);
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  QTcpServer server_;
};

}  // namespace testenv
