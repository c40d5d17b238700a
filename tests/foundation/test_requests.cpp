// What a server request looks like on the wire.
#include "foundation/requests.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// Every request carries one Content-Type, the form's; the fields arrive.
TEST(ServerRequest, OneContentTypeAndTheFormFields) {
  // A cpp-httplib server on a free loopback port records how many Content-Type headers the POST
  // carried, their value and the raw body.
  httplib::Server server;
  size_t types = 0;
  std::string type, body;
  server.Post("/p_test.asp", [&](const httplib::Request& req, httplib::Response& res) {
    types = req.get_header_value_count("Content-Type");
    type = req.get_header_value("Content-Type");
    body = req.body;
    res.set_content("OK", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const ServerReply r =
      PostPage(QStringLiteral("http://127.0.0.1:%1/").arg(port), "p_test.asp", {{"pno", "demo01"}, {"s", "a b&c"}});
  // The server is stopped before the join, since the listening thread returns only then.
  server.stop();
  t.join();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "OK");
  EXPECT_EQ(types, 1u);
  EXPECT_EQ(type, "application/x-www-form-urlencoded");
  // The key field comes first, then the given fields in order, with a blank sent as %20 and "&" as
  // %26.
  EXPECT_EQ(body, "key=" + kAccessKey.toStdString() + "&pno=demo01&s=a%20b%26c");
}

}  // namespace
