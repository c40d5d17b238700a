-- The grammar engine's error list: error types and error codes.
-- Codes of a type begin with its errtype_id.
CREATE TABLE errtype (errtype_id TEXT COLLATE NOCASE PRIMARY KEY, errtype TEXT COLLATE NOCASE);
CREATE TABLE errmain (errcode TEXT COLLATE NOCASE PRIMARY KEY, outline TEXT COLLATE NOCASE);

INSERT INTO errtype VALUES ('000', '大小寫與標點');
INSERT INTO errtype VALUES ('021', '專有名詞大寫');
INSERT INTO errtype VALUES ('031', '主詞與動詞一致');
INSERT INTO errtype VALUES ('041', '冠詞');
INSERT INTO errtype VALUES ('051', '重複字詞');
INSERT INTO errtype VALUES ('061', '助動詞');

INSERT INTO errmain VALUES ('000003', '句子第一字的第一個字母要大寫');
INSERT INTO errmain VALUES ('000012', '星期、月份名稱屬專有名詞，首字母應大寫');
INSERT INTO errmain VALUES ('000028', '「I」(我) 一定要大寫');
INSERT INTO errmain VALUES ('000029', '非句首也非專有名詞的字，首字母不應大寫');
INSERT INTO errmain VALUES ('000040', '句子結尾要有標點符號');
INSERT INTO errmain VALUES ('021003', '稱呼語(Mr.、Mrs.、Dr. 等)是專有名詞，首字母應大寫');
INSERT INTO errmain VALUES ('021009', '家庭成員名詞用於稱呼時，應該大寫');
INSERT INTO errmain VALUES ('021011', '人名、地名等專有名詞的第一個字母要大寫');
INSERT INTO errmain VALUES ('031001', '第三人稱單數主詞(he, she, it)的現在式動詞要加 -s 或 -es');
INSERT INTO errmain VALUES ('031002', '主詞 I, you, we, they 的現在式動詞用原形，不加 -s');
INSERT INTO errmain VALUES ('031003', 'be 動詞要與主詞一致(I am, he is, they are)');
INSERT INTO errmain VALUES ('041001', '以母音發音開頭的字前面要用 an，不用 a');
INSERT INTO errmain VALUES ('041002', '以子音發音開頭的字前面要用 a，不用 an');
INSERT INTO errmain VALUES ('051001', '同一個字連續重複出現');
INSERT INTO errmain VALUES ('061001', '進行式缺少 be 動詞(例如 She going → She is going)');
INSERT INTO errmain VALUES ('061002', '助動詞(can, will, does 等)後面的動詞要用原形');
