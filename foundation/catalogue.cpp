#include "foundation/catalogue.h"

#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/uploadqueue.h"
#include "foundation/updatejournal.h"
#include "foundation/workfolders.h"

#include <QHash>

namespace {
const QString kBr = QStringLiteral("\r\n");
const QString kBr2 = QStringLiteral("\r\n\r\n");

const QHash<QString, QString>& FixedTexts() {
  static const QHash<QString, QString> texts = {
      {"1", QStringLiteral("目前網路中斷或傳輸品質不佳，請檢查網路連線")},
      {"4", QStringLiteral("目前已有新版程式！") + kBr + QStringLiteral("您是否要現在進行更新?")},
      {"5", QStringLiteral("無法正確啟動更新程式！您的程式可能損毀以致於缺少必要的組件, 請重新安裝")},
      {"7", QStringLiteral("如果您對辨析結果有疑惑，[問題回饋] 是供您回饋您的問題，目前您並沒有執行辨析動作！")},
      {"8", QStringLiteral("請檢查您輸入的e-mail是否正確！")},
      {"9", QStringLiteral("請您輸入要反應的說明內容！")},
      {"10", QStringLiteral("您的說明已超過200個半字元（相當100個中文字），請儘量縮短，然後再次送出！")},
      {"11", QStringLiteral("您的意見已經傳送至伺服器完成了！")},
      // The program's own: the wait for a sent remark was given up after
      // the post had gone out.
      {"12", QStringLiteral("已取消等待，但您的意見可能已送達伺服器。") + kBr2 +
                 QStringLiteral("說明仍保留在視窗中；再次送出時，伺服器可能收到兩份相同的意見。")},
      {"26", QStringLiteral("請輸入帳號")},
      {"261", QStringLiteral("請輸入登入名稱")},
      {"27", QStringLiteral("密碼必須為1～20碼之間")},
      {"31", QStringLiteral("帳號有誤，請檢查！")},
      {"32", QStringLiteral("帳號或密碼有誤，請檢查！")},
      {"39", QStringLiteral("等待解析引擎的回傳時間過久, 已中斷呼叫, 請再試一次")},
      {"40", QStringLiteral("您確定要離開本程式嗎?")},
      {"47", QStringLiteral("軟體已有重大的變革，需重新安裝程式！ ") + kBr2 + QStringLiteral("您是否要現在進行下載安裝?")},
      {"50", QStringLiteral("同步完成！") + kBr2 +
                 QStringLiteral("已自伺服器端將您的課程進度、所造的句子及犯錯記錄等，同步至本台電腦。")},
      {"51", QStringLiteral("如果您使用本軟體於超過一台電腦，同步功能可以將先前上傳至伺服器端的使用資料（課程進度、"
                            "所造的句子及犯錯記錄等）同步至目前電腦。您要繼續嗎？")},
      {"52", QStringLiteral("匯入並同步完成！") + kBr2 +
                 QStringLiteral("已自伺服器端將您的課程進度、所造的句子及犯錯記錄等，匯入至目前帳號，並同步至本台電腦。")},
      {"53", QStringLiteral("如果您有其他帳號，匯入功能可以將該帳號的使用資料（課程進度、所造的句子及犯錯記錄等）"
                            "彙整至目前帳號並同步至本台電腦。您要繼續嗎？")},
      // The sync's own notices: a failed exchange changes nothing here, and
      // without an account there is nothing on the server to bring down.
      {"54", QStringLiteral("同步未完成！") + kBr2 +
                 QStringLiteral("無法自伺服器端取得完整的同步資料，本台電腦的課程進度、所造的句子及犯錯記錄等均未變更，"
                                "請稍後再試一次。")},
      {"55", QStringLiteral("同步功能需要您的學習帳號。") + kBr +
                 QStringLiteral("請先於 [設定] 選單的 [學習帳號] 輸入您的帳號與密碼。")},
      {"56", QStringLiteral("同步未完成！") + kBr2 +
                 QStringLiteral("本台電腦仍有作答記錄尚未上傳至伺服器端。為免這些記錄遺失，本次同步未變更任何資料，"
                                "請確認網路連線正常後再試一次。")},
      // The program's own: the server refuses the learner's account.
      {"58", QStringLiteral("伺服器不接受您的學習帳號或密碼，作答記錄尚未上傳，已保留在本台電腦。") + kBr +
                 QStringLiteral("請於 [設定] 選單的 [學習帳號] 更正，更正後記錄會自動上傳。")},
      {"1001", QStringLiteral("完成一句子必須有句號，或感嘆號、問句！")},
      {"1003", QStringLiteral("您的句子正確，請到下一題……")},
      // The program's own: an attempt that could not be stored.
      {"1004", QStringLiteral("無法儲存您這次的作答記錄，請再試一次。")},
      // The program's own: a damaged or missing user database replaced by
      // a fresh one, and a damaged course database.
      {"1005", QStringLiteral("您的學習記錄檔遺失或已損毀，已建立新檔。") + kBr2 +
                   QStringLiteral("損毀的原檔會另存一份（檔名加上「.damaged」）。"
                                  "已上傳至伺服器的學習記錄，會在同步後回到本台電腦。")},
      {"1006", QStringLiteral("課程資料檔已損毀，無法載入本課程。") + kBr2 +
                   QStringLiteral("請自課程清單重新下載安裝本課程，您的學習記錄會保留。")},
      // The program's own: a file could not be written for want of disk
      // space; what was there before is kept whole.
      {"1101", QStringLiteral("磁碟空間已滿，無法儲存資料。") + kBr2 +
                   QStringLiteral("原有的課程、記錄與設定均未變更。請刪除不需要的檔案以釋出空間後再試一次。")},
      // The program's own: a damaged upload queue replaced by a fresh one
      // holding every upload that was waiting in it.
      {"2801", QStringLiteral("確定要重新安裝課程嗎？")},
      // The program's own: the server answered that it has no such package
      // (the network is fine, so "1" would send the learner the wrong way).
      {"2802", QStringLiteral("伺服器目前沒有提供這個課程的安裝檔，無法下載。") + kBr +
                   QStringLiteral("請稍後再試，或選擇其他課程。")},
      // The program's own: a course download the disk has no room for, and
      // one larger than any course package can be.
      {"2803", QStringLiteral("磁碟空間不足，無法下載課程安裝檔，已安裝的課程均未變更。") + kBr2 +
                   QStringLiteral("請刪除不需要的檔案，清出空間後再試一次。")},
      {"2804", QStringLiteral("課程安裝檔超過允許的大小，已停止下載，已安裝的課程均未變更。") + kBr2 +
                   QStringLiteral("請稍後再試一次，或選擇其他課程。")},
      // The program's own: a damaged settings file that took the account
      // with it, and a damaged server settings file.
      {"2976", QStringLiteral("您的設定檔已損毀，已重新建立，損毀的原檔已另存一份。") + kBr2 +
                   QStringLiteral("請重新輸入您的學習帳號與密碼。您的課程及學習記錄均未變更。")},
      {"2980", QStringLiteral("程式的伺服器設定檔（servers.set）遺失或已損毀，無法連線至伺服器。") + kBr2 +
                   QStringLiteral("請重新安裝本程式；課程與學習記錄均未變更。")},
      {"2977", QStringLiteral("您的密碼已經設定完成！") + kBr + QStringLiteral("以後登入時即憑本密碼登入，請緊記密碼。")},
      {"2978", QStringLiteral("該課程的授權帳號有誤，請您再次確認。")},
      {"2979", QStringLiteral("請您載入正確的課程")},
      {"2982", QStringLiteral("沒有找到任何已安裝課程。") + kBr + QStringLiteral("請您先下載所購買的課程，並安裝後才可使用。")},
      {"2984", QStringLiteral("無法找到伺服器！請檢查是否有誤。")},
      {"29851", QStringLiteral("帳號管理伺服器回報您的帳號不屬於任何伺服器所管理") + kBr +
                    QStringLiteral("請您確定所輸入的帳號是正確的。")},
      {"2986", QStringLiteral("所選擇的課程已經安裝完成")},
      {"2987", QStringLiteral("請您輸入自訂的完成天數")},
      {"2988", QStringLiteral("自訂的完成天數必須大於5天")},
      {"2991", QStringLiteral("您確定要清空所有的犯錯記錄嗎?")},
      {"2992", QStringLiteral("您確定要清空學習記錄嗎?") + kBr2 + QStringLiteral("學習進度中的計劃起始日將重新設定為今日")},
      {"2993", QStringLiteral("您確定要清空所有的造句記錄嗎?")},
      {"2994", QStringLiteral("犯錯記錄已清除")},
      {"2995", QStringLiteral("學習記錄已清除，計劃起始日已重新設定為今日")},
      {"2996", QStringLiteral("造句記錄已清除")},
      {"2997", QStringLiteral("無法找到指定的課程內容。")},
      // The program's own: an install that did not complete, and a clean
      // command whose server half waits for the next connection.
      {"2998", QStringLiteral("課程安裝未完成！") + kBr2 +
                   QStringLiteral("課程安裝檔不完整或已損毀，已安裝的課程均未變更。請您再試一次。")},
      {"2999", QStringLiteral("本台電腦的記錄已清除，但目前無法清除伺服器上的記錄。") + kBr2 +
                   QStringLiteral("伺服器上的記錄會在下次連線時（例如下次載入課程時）自動清除，在此之前不會同步。")},
      {"3982", QStringLiteral("您輸入的登入名稱或密碼有誤，請您再次確認。")},
      {"3983", QStringLiteral("該帳號所授權的課程不為本課程，因此無法匯入！") + kBr + QStringLiteral("請您再次確認。")},
      {"3991", QStringLiteral("登入e-mail必需為正確格式，請您再次確認。")},
      {"5001", QStringLiteral("此功能為當您的引擎進行文法分析時，會發生錯誤訊息，而導致無法正常進行分析時重建引擎使用") + kBr2 +
                   QStringLiteral("您確定要進行引擎重建嗎?")},
      {"5002", QStringLiteral("引擎已重建完成！")},
      {"5003", QStringLiteral("無法找到進行重建所需要的復原組件！") + kBr2 + QStringLiteral("您可能需要重新安裝本程式")},
      {"err_000003", QStringLiteral("句子第一字的第一個字母要大寫！")},
      {"err_000012", QStringLiteral("星期、月份名稱屬專有名詞，首字母應大寫！")},
      {"err_000028", QStringLiteral("「I」(我) 一定要大寫！")},
      {"err_000029", QStringLiteral("非句子第一個字，也非專有名詞，首字母不應該用大寫！")},
      {"err_021003", QStringLiteral("此稱呼語是專有名詞，首字母應大寫！")},
      {"err_021009", QStringLiteral("家庭成員名詞(mother, father等)用於稱呼，應該用大寫！")},
      {"err_021011", QStringLiteral("專有名詞的第一個字母要大寫！")},
  };
  return texts;
}
}  // namespace

QString MessageText(const QString& id) {
  // Texts with a value from the shared state are built when asked for.
  if (id == QLatin1String("2974"))
    return "[" + gsCourseName + QStringLiteral("]的資料庫已經有更新！") + kBr +
           QStringLiteral("必需要重新更新後才能繼續使用，請您跟隨以下程序，選擇您目前要開啟的課程。");
  // The program's own: the work folder was replaced by a fresh one and the
  // old one kept.
  if (id == QLatin1String("1102"))
    return QStringLiteral("已為您建立新的工作資料夾；原有的課程與學習記錄均未刪除，完整保留於：") + kBr +
           WorkFolderSetAside();
  // The program's own, naming the queue file: a damaged queue all of whose
  // uploads were read, or some of them could not be; the sync's question
  // whether to go on without them; a sync refused because the queue cannot
  // be read.
  if (id == QLatin1String("1007"))
    return QStringLiteral("作答上傳佇列檔已損毀，已建立新檔，尚未上傳的作答都已移入，會繼續上傳。原檔保留於：") + kBr +
           uploadqueue::ShownQueueFile() + kBr + QStringLiteral("您的作答記錄不受影響。");
  if (id == QLatin1String("1008"))
    return QStringLiteral("作答上傳佇列檔已損毀，已建立新檔，讀得出的未上傳作答都已移入。原檔保留於：") + kBr +
           uploadqueue::ShownQueueFile() + kBr + QStringLiteral("其中可能還有讀不出的作答，同步時會問您。");
  if (id == QLatin1String("57"))
    return QStringLiteral("損毀的上傳佇列檔中可能還有未上傳的作答：") + kBr + uploadqueue::ShownQueueFile() + kBr +
           QStringLiteral("若不等這些作答，同步後它們將不在記錄中。要繼續同步嗎？（該檔會保留）");
  if (id == QLatin1String("59"))
    return QStringLiteral("同步未完成！本次同步未變更任何資料。作答上傳佇列檔無法讀取：") + kBr +
           uploadqueue::ShownQueueFile() + kBr + QStringLiteral("請重新啟動本程式再試一次。");
  // The program's own: update files beside the program folder (or the
  // folder holding it) that someone else could have made, left alone.
  if (id == kUpdateFilesRefused)
    return QStringLiteral("程式資料夾旁的更新檔案不屬於您，或其他人可以寫入，已略過，程式沒有變更：") +
           kBr + UpdateFilesRefused() + kBr + QStringLiteral("請將本軟體安裝在只有您可以寫入的資料夾。");
  // The program's own: a plan file that was missing or damaged, made afresh.
  if (id == QLatin1String("2975"))
    return "[" + gsCourseName + QStringLiteral("]的學習進度計劃檔無法讀取，已重新建立。") + kBr2 +
           QStringLiteral("將自動取回伺服器上的計劃，若未取回請重新設定。原檔已另存一份，學習記錄均未變更。");
  if (id == QLatin1String("29871"))
    return QStringLiteral("如此會將目前學習進度延長至【") + gsExtendEndDate + QStringLiteral("】") + kBr2 +
           QStringLiteral("您確定要執行延長進度計劃嗎?");
  if (id == QLatin1String("2989"))
    return QStringLiteral("已將學習進度變更為《") + gsScheduleType + " ( " +
           QString::number(static_cast<short>(giScheduleDays)) + QStringLiteral(" 日完成)") + QStringLiteral("》");
  if (id == QLatin1String("2990"))
    return QStringLiteral("變更學習進度後，") + kBr + QStringLiteral("預計所有習題應於【") + DateToStr(gdScheduleNewEnd, QStringLiteral("/")) +
           QStringLiteral("】完成所有題目。") + kBr + QStringLiteral("是否確認要變更學習進度?");
  return FixedTexts().value(id);
}

QString ProgressText(const QString& id) {
  static const QHash<QString, QString> texts = {
      {"1001", QStringLiteral("正在等待解析引擎分析您的句子中，請稍候....")},
      {"3000", QStringLiteral("正在分析資料中, 請稍候....")},
      {"3001", QStringLiteral("正在檢查與建立必要組件資料中....")},
      {"3004", QStringLiteral("正在進行資料同步處理中....請稍候")},
      {"3005", QStringLiteral("正在進行資料匯入、同步處理中....請稍候")},
      // The program's own: the import login.
      {"3006", QStringLiteral("正在向伺服器驗證匯入的帳號中，請稍候....")},
      {"4000", QStringLiteral("正在安裝課程中，請稍候....")},
      {"4001", QStringLiteral("正在載入課程並取得設定資料中，請稍候....")},
      {"5001", QStringLiteral("正在檢查與重新建立引擎中....")},
      {"6001", QStringLiteral("正在組合與建立解答句資料中....") + kBr + QStringLiteral("（本題可替換語較多，組合可能較為費時，請稍候）")},
      // The program's own: a remark being sent.
      {"7001", QStringLiteral("正在將您的意見傳送至伺服器中，請稍候....")},
      {"10001", QStringLiteral("正在與伺服器取得連線資訊中, 請稍候....")},
  };
  return texts.value(id);
}

QString MessageCaption(const QString& id) {
  if (id == QLatin1String("0") || id == QLatin1String("1")) return QStringLiteral("訊息");
  if (id == QLatin1String("2")) return QStringLiteral("請選擇");
  if (id == QLatin1String("3")) return QStringLiteral("軟體更新");
  if (id == QLatin1String("4")) return QStringLiteral("同步資料");
  if (id == QLatin1String("5")) return QStringLiteral("匯入其他帳號資料");
  return QString();
}

QString ProgressCaption(const QString& id) { return id == QLatin1String("0") ? QStringLiteral("處理中") : QString(); }

QString WithLeadingBreak(const QString& text, int minChars) {
  return text.size() < minChars ? kBr + text : text;
}
