// Connection, version and news pages, and the control pages.
#include "service/service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace service {

void RegisterBasicPages(Service& s) {
  // Demo data: product versions and the news page address.
  if (s.setting("version.lxr").isEmpty()) {
    s.setSetting("version.lxr", "1.0.0");
    s.setSetting("version.lxrbig", "1.0.0");
  }
  if (s.setting("news").isEmpty()) s.setSetting("news", "news/2026-12.htm");

  s.addPage("p_getconn.asp", [](const Request&) {
    return Reply::Text("ONLINE " + QDateTime::currentDateTime().toString("yyyy/M/d H:mm:ss"));
  });

  s.addPage("p_getversion.asp", [&s](const Request& r) {
    const QString v = s.setting("version." + r.value("type").toLower());
    return Reply::Text(v.isEmpty() ? QStringLiteral("ERR_NO_PRODUCT") : v);
  });

  s.addPage("p_publisher_news.asp", [&s](const Request& r) {
    const QString news = s.setting("news");
    if (news.isEmpty()) return Reply::Text("ERR_NO_NEWS");
    // The address the program navigates to is absolute on this server.
    return Reply::Text("OK_" + s.baseUrl() + news);
  });

  s.addPage("news/2026-12.htm", [](const Request&) {
    return Reply::Text(QStringLiteral(
        "<html><head><meta charset=\"big5\"><title>最新消息</title></head>"
        "<body style=\"font-family:sans-serif\"><h2>最新消息</h2>"
        "<p>新課程「日常生活英文句型」已經推出，與「英文句型入門」一起提供練習。</p>"
        "<p>作答時請留意提示區的說明：按 Enter 送出句子後，系統會先檢查大小寫與標點，"
        "再由解析引擎批改文法。</p>"
        "</body></html>"));
  });

  // The manual: shown in the main window while no course is open (none
  // installed, or the start course could not be opened) and from the Help
  // menu with a course open, so it says nothing of what is loaded.
  const auto manual = [](const Request&) {
    return Reply::Text(QStringLiteral(
        "<html><head><meta charset=\"big5\"><title>使用說明</title></head>"
        "<body style=\"font-family:sans-serif; margin:24px; line-height:170%\">"
        "<h2>使用說明</h2>"
        "<h3>開始練習</h3>"
        "<p>從「檔案」選單的「載入課程」開啟課程清單，選擇已安裝的課程。"
        "還沒有課程，或想學其他課程時，按課程清單的「下載其他課程」。</p>"
        "<h3>練習的方法</h3><ol>"
        "<li>在左邊的單元樹點選單元，閱讀單元內容。</li>"
        "<li>點選練習題，依照題目把中文句子寫成英文，輸入在下方的作答欄。</li>"
        "<li>提示區會隨著您的輸入，說明下一個字該注意的地方。</li>"
        "<li>按 Enter 或「批改句子」送出。系統先檢查句首大寫、句尾標點與專有名詞的大小寫，"
        "再由解析引擎批改文法。</li>"
        "<li>句子正確時會自動進到下一題；有錯誤時，批改結果會說明錯在哪裡。</li>"
        "</ol></body></html>"));
  };
  s.addPage("web/_manuals/lxr", manual);
  s.addPage("web/", manual);

  // The database-driver download page, opened in the desktop browser.
  s.addPage("p_download_ace.asp", [](const Request&) {
    return Reply::Text(QStringLiteral(
        "<html><head><meta charset=\"big5\"><title>資料庫元件下載</title></head>"
        "<body style=\"font-family:sans-serif\"><h2>資料庫元件下載</h2>"
        "<p>本軟體需要資料庫元件才能讀寫課程資料。請下載並執行安裝程式，依照畫面指示完成安裝。</p>"
        "</body></html>"));
  });

  // Control pages (not logged, never faulted).
  s.addPage("_admin/fault", [&s](const Request& r) {
    Fault f;
    f.mode = ParseFaultMode(r.value("mode"));
    f.delayMs = r.value("ms").toInt();
    const QString page = r.value("page").isEmpty() ? QStringLiteral("*") : r.value("page");
    if (f.mode == FaultMode::None && page == "*")
      s.clearFaults();
    else
      s.setFault(page, f);
    return Reply::Text("OK");
  });
  s.addPage("_admin/setting", [&s](const Request& r) {
    if (r.has("value")) s.setSetting(r.value("key"), r.value("value"));
    return Reply::Text(s.setting(r.value("key")));
  });
  s.addPage("_admin/log", [&s](const Request&) {
    QJsonArray all;
    for (const Request& q : s.log()) {
      QJsonArray fields;
      // Passwords are never handed out, not even to the control pages.
      for (const auto& f : q.fields)
        fields.append(QJsonArray{f.first, IsPasswordField(f.first) ? QStringLiteral("***") : f.second});
      all.append(QJsonObject{{"page", q.page}, {"method", q.method}, {"fields", fields}});
    }
    Reply rep;
    rep.raw = QJsonDocument(all).toJson(QJsonDocument::Compact);
    rep.contentType = "application/json";
    return rep;
  });
  s.addPage("_admin/clearlog", [&s](const Request&) {
    s.clearLog();
    return Reply::Text("OK");
  });
}

}  // namespace service
