// Our service library. The maker's one talks to its web server; this one keeps the scores,
// rankings, board, profile and opinions in a SQLite file under the user data folder and
// says so in its boxes. Every text it takes or gives is NUL-terminated cp932.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "online/ZuvGameNetScoreDll.h"
#include "platform/text.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kLocalNote = "（このデータはこのパソコンの中だけに保存されています）";

PFN_NetScoreBox g_box = nullptr;
PFN_NetScoreText g_text = nullptr;
int g_ctl[8] = {};
int g_ext[5] = {};
int g_ext2[2] = {};
std::string g_answer;  // the text an export answers lives here until the next call

std::string In(const char* p) { return p ? std::string(p, ::strnlen(p, 1u << 16)) : std::string(); }
std::string Field(const char* p) { return p ? std::string(p, ::strnlen(p, kNetTextSize)) : std::string(); }
void SetField(char* field, const std::string& cp932) {
  if (!field) return;
  std::string cut = plat::CutCp932(cp932, kNetTextSize - 1);
  std::memset(field, 0, kNetTextSize);
  std::memcpy(field, cut.data(), cut.size());
}

// Without the game's box (a bare load) nothing is shown and questions answer no.
int Box(const std::string& utf8, unsigned type) {
  if (!g_box) return (type & 0xF) == 0x4 ? 7 : 2;
  return g_box(plat::Utf8ToCp932(utf8).c_str(), type);
}

// One line typed in the game's text entry (cp932 in and out); false when cancelled or when
// there is no entry to type into (a bare load).
bool Ask(const std::string& promptUtf8, std::string& cp932, unsigned maxBytes, unsigned flags) {
  if (!g_text) return false;
  char field[kNetTextSize];
  std::string cut = plat::CutCp932(cp932, kNetTextSize - 1);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, cut.data(), cut.size());
  if (!g_text(plat::Utf8ToCp932(promptUtf8).c_str(), field, sizeof field, maxBytes, flags)) return false;
  cp932 = Field(field);
  return true;
}

// The longest a player name may be: the lobby takes it as one option value of 32 bytes at most.
constexpr unsigned kNameBytes = 32;
// A form field holds 255 bytes of cp932; a UTF-8 text of that length never converts longer.
constexpr unsigned kFieldBytes = kNetTextSize - 1;

std::string DataFolder() {
  const char* x = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (x && *x) base = x;
  else if (const char* h = std::getenv("HOME")) base = std::string(h) + "/.local/share";
  else base = "/tmp";
  for (const char* part : {"/BRENNICK", "/TARVEL2"}) {
    base += part;
    ::mkdir(base.c_str(), 0700);
  }
  return base;
}

// One open per call, as the game loads us per call.
class Db {
 public:
  Db() {
    std::string path = DataFolder() + "/netscore.db";
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, 2000);
    const char* schema =
        "CREATE TABLE IF NOT EXISTS scores(category INTEGER, score INTEGER, name TEXT, at INTEGER);"
        "CREATE TABLE IF NOT EXISTS rankings(page TEXT, category INTEGER, mode INTEGER, score TEXT,"
        " name TEXT, area TEXT, syogai TEXT, fourth TEXT, at INTEGER);"
        "CREATE TABLE IF NOT EXISTS board(page TEXT, area TEXT, name TEXT, syogai TEXT, body TEXT, at INTEGER);"
        "CREATE TABLE IF NOT EXISTS profile(id INTEGER PRIMARY KEY CHECK(id = 1), syogai TEXT, area TEXT,"
        " name TEXT, fourth TEXT);"
        "CREATE TABLE IF NOT EXISTS opinions(page TEXT, mail TEXT, name TEXT, at INTEGER);"
        "CREATE TABLE IF NOT EXISTS netrecords(game INTEGER, category INTEGER, winner TEXT, loser TEXT,"
        " time TEXT, at INTEGER);";
    if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    // Files from before the opinion form kept no text: the column is added to them.
    if (!HasColumn("opinions", "body")) sqlite3_exec(db_, "ALTER TABLE opinions ADD COLUMN body TEXT", nullptr, nullptr, nullptr);
  }
  ~Db() { sqlite3_close(db_); }
  bool ok() const { return db_ != nullptr; }
  sqlite3* get() const { return db_; }

 private:
  bool HasColumn(const char* table, const char* column) {
    sqlite3_stmt* st = nullptr;
    std::string sql = std::string("PRAGMA table_info(") + table + ")";
    bool found = false;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (!found && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(st, 1);
        found = name && std::strcmp(reinterpret_cast<const char*>(name), column) == 0;
      }
    sqlite3_finalize(st);
    return found;
  }

  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt(const Db& db, const char* sql) {
    if (db.ok()) sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt& Text(int i, const std::string& s) {
    if (st_) sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Int(int i, long long v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  bool Step() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
  bool Run() { return st_ && sqlite3_step(st_) == SQLITE_DONE; }
  bool ColNull(int i) { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
  long long ColInt(int i) { return sqlite3_column_int64(st_, i); }
  std::string ColText(int i) {
    const unsigned char* p = sqlite3_column_text(st_, i);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, i)) : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

long long Now() { return static_cast<long long>(std::time(nullptr)); }
std::string U(const std::string& cp932) { return plat::Cp932ToUtf8(cp932); }

}  // namespace

EXPORT void ExpSetCtlData(int a, int b, int c, int d, int e, int f, int g, int h) {
  int v[8] = {a, b, c, d, e, f, g, h};
  std::memcpy(g_ctl, v, sizeof v);
}
EXPORT void ExpSetExtData(int a, int b, int c, int d, int e) {
  int v[5] = {a, b, c, d, e};
  std::memcpy(g_ext, v, sizeof v);
}
EXPORT void ExpSetExtData2(int a, int b) {
  g_ext2[0] = a;
  g_ext2[1] = b;
}
EXPORT void ExpSetMsgBoxProc(PFN_NetScoreBox box) { g_box = box; }
EXPORT void ExpSetTextProc(PFN_NetScoreText text) { g_text = text; }

EXPORT int ExpInfo(const char* text) {
  Box(U(In(text)), 0x40);
  return 1;
}
EXPORT void ExpMessageBoxOK(const char* text) { Box(U(In(text)), 0x40); }
EXPORT int ExpMessageBoxYesNo(const char* text) { return Box(U(In(text)), 0x4 | 0x20) == 6 ? 1 : 0; }

EXPORT int ExpRecvInfo(const char* /*page*/) {
  Box(std::string("新しいお知らせはありません。") + kLocalNote, 0x40);
  return 1;
}

// The opinion is typed in the game's text entry and kept with who sent it. Cancelled, or with
// nothing to type into, nothing is kept and nothing is claimed.
EXPORT int ExpSendKansou(const char* page, const char* mail, const char* name) {
  std::string body;
  if (!Ask("ご意見、ご感想を入力してください。", body, kFieldBytes, kNetTextRequired)) {
    // A cancel was already heard in the entry; with no entry at all the player is told.
    if (!g_text) Box(std::string("ご意見を入力できないため、記録しませんでした。") + kLocalNote, 0x40);
    return 0;
  }
  Db db;
  bool ok = Stmt(db, "INSERT INTO opinions(page, mail, name, body, at) VALUES(?, ?, ?, ?, ?)")
                .Text(1, In(page)).Text(2, In(mail)).Text(3, In(name)).Text(4, body).Int(5, Now()).Run();
  Box(std::string(ok ? "ご意見を記録しました。" : "ご意見を記録できませんでした。") + kLocalNote, 0x40);
  return ok ? 1 : 0;
}

namespace {
// The board of a page is the board of its folder: the game views one page and posts through
// another beside it.
std::string BoardFolder(const std::string& page) {
  size_t slash = page.rfind('/');
  return slash == std::string::npos ? std::string() : page.substr(0, slash + 1);
}
}  // namespace

EXPORT void ExpGetKeijiban(const char* page, const char* /*syogai*/, const char* /*text*/) {
  Db db;
  Stmt st(db, "SELECT name, area, body FROM board WHERE substr(page, 1, length(?1)) = ?1"
              " ORDER BY rowid DESC LIMIT 10");
  st.Text(1, BoardFolder(In(page)));
  std::string text;
  while (st.Step())
    text += U(st.ColText(0)) + "（" + U(st.ColText(1)) + "）：" + U(st.ColText(2)) + "\r\n";
  if (text.empty()) text = "書き込みはありません。\r\n";
  Box(text + kLocalNote, 0x40);
}

// With the game's text entry the post is typed there (what the game passes is only a
// placeholder); a bare load posts the text it is given.
EXPORT int ExpSetKeijiban(const char* page, char* area, char* name, char* syogai, char* text) {
  std::string body = Field(text), who = Field(name);
  if (g_text) {
    body.clear();
    if (!Ask("掲示板に書き込む文章を入力してください。", body, kFieldBytes, kNetTextRequired)) return 0;
    if (who.empty() && !Ask("名前を入力してください。", who, kNameBytes, kNetTextRequired | kNetTextName)) return 0;
  }
  if (body.empty()) return 0;
  Db db;
  bool ok = Stmt(db, "INSERT INTO board(page, area, name, syogai, body, at) VALUES(?, ?, ?, ?, ?, ?)")
                .Text(1, In(page)).Text(2, Field(area)).Text(3, who).Text(4, Field(syogai))
                .Text(5, body).Int(6, Now()).Run();
  if (!ok) {
    Box(std::string("書き込みを記録できませんでした。") + kLocalNote, 0x40);
    return 0;
  }
  SetField(name, who);
  SetField(text, body);
  Box(std::string("書き込みました。") + kLocalNote, 0x40);
  return 1;
}

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The net-match history, newest first: who won, who lost, and the reporting side's time.
std::string NetRecordList(const Db& db) {
  Stmt st(db, "SELECT winner, loser, time FROM netrecords ORDER BY rowid DESC LIMIT 10");
  std::string text;
  while (st.Step()) {
    long long ms = std::atoll(st.ColText(2).c_str());
    long long sec = ms / 1000;
    text += "勝ち " + U(st.ColText(0)) + "　負け " + U(st.ColText(1)) + "　タイム " + std::to_string(sec / 60) + "分" +
            std::to_string(sec % 60) + "秒\r\n";
  }
  return text.empty() ? std::string("まだネット対戦の記録はありません。\r\n") : text;
}

}  // namespace

// A net match's result, handed over by the lobby client when the game reports it.
EXPORT int ExpSetNetRecord(int game, int category, const char* winner, const char* loser, const char* time) {
  Db db;
  return Stmt(db, "INSERT INTO netrecords(game, category, winner, loser, time, at) VALUES(?, ?, ?, ?, ?, ?)")
                 .Int(1, game).Int(2, category).Text(3, In(winner)).Text(4, In(loser)).Text(5, In(time))
                 .Int(6, Now()).Run()
             ? 1
             : 0;
}

// The net-match history page shows the kept matches; otherwise the list of a category (the
// second number), best first: kind 0 the high scores kept on this computer, every other kind
// the ranking registrations.
EXPORT const char* ExpRankNet(const char* page, const char* /*text*/, int kind, int category, int, int, int,
                              int, int, const char*) {
  Db db;
  g_answer.clear();
  if (EndsWith(In(page), "/netvsrecord.asp")) {
    Box(NetRecordList(db) + kLocalNote, 0x40);
    return g_answer.c_str();
  }
  Stmt st(db, kind == 0
                  ? "SELECT name, score FROM scores WHERE category = ? ORDER BY score ASC LIMIT 10"
                  : "SELECT name, score FROM rankings WHERE category = ? ORDER BY CAST(score AS INTEGER) ASC LIMIT 10");
  st.Int(1, category);
  std::string text;
  int place = 0;
  while (st.Step()) text += std::to_string(++place) + "位 " + U(st.ColText(0)) + " " + U(st.ColText(1)) + "\r\n";
  if (text.empty()) text = "まだ記録はありません。\r\n";
  Box(text + kLocalNote, 0x40);
  g_answer.clear();
  return g_answer.c_str();
}

// The profile: what the game passes replaces what is kept; empty fields are filled from it.
// With no name given or kept, the profile form asks for name, area and disability description
// in the game's text entry; a cancel of the name keeps nothing (answer 0), as does a bare
// load; a cancel after the name was accepted keeps the name.
EXPORT int ExpSetInfo(char* syogai, char* area, char* name, char* fourth) {
  Db db;
  if (!db.ok()) return 0;
  std::string v[4] = {Field(syogai), Field(area), Field(name), Field(fourth)};
  {
    Stmt st(db, "SELECT syogai, area, name, fourth FROM profile WHERE id = 1");
    if (st.Step())
      for (int i = 0; i < 4; ++i)
        if (v[i].empty()) v[i] = st.ColText(i);
  }
  if (v[2].empty()) {
    if (!Ask("名前を入力してください。英数字で32文字、かなや漢字で10文字まで、空白は使えません。", v[2], kNameBytes,
             kNetTextRequired | kNetTextName))
      return 0;
    // The name accepted is kept: a cancel of a later prompt only leaves that field, and the
    // ones after it, empty.
    if (Ask("地域を入力してください。", v[1], kFieldBytes, 0)) Ask("障害の内容を入力してください。", v[0], kFieldBytes, 0);
  }
  bool ok = Stmt(db, "INSERT OR REPLACE INTO profile(id, syogai, area, name, fourth) VALUES(1, ?, ?, ?, ?)")
                .Text(1, v[0]).Text(2, v[1]).Text(3, v[2]).Text(4, v[3]).Run();
  if (!ok) return 0;
  char* out[4] = {syogai, area, name, fourth};
  for (int i = 0; i < 4; ++i) SetField(out[i], v[i]);
  return 1;
}

EXPORT const char* ExpRankSet(const char* page, const char* syogai, const char* area, const char* name,
                              const char* fourth, const char* score, const char* /*empty*/, int /*netMode*/,
                              int mode, int category, int /*blind*/, int) {
  Db db;
  bool ok = Stmt(db, "INSERT INTO rankings(page, category, mode, score, name, area, syogai, fourth, at)"
                     " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .Text(1, In(page)).Int(2, category).Int(3, mode).Text(4, In(score)).Text(5, In(name))
                .Text(6, In(area)).Text(7, In(syogai)).Text(8, In(fourth)).Int(9, Now()).Run();
  g_answer = ok ? plat::Utf8ToCp932("登録しました") : std::string();
  return g_answer.c_str();
}

EXPORT void ExpSetHightScore(int score, int, int category, const char* name) {
  Db db;
  Stmt(db, "INSERT INTO scores(category, score, name, at) VALUES(?, ?, ?, ?)")
      .Int(1, category).Int(2, score).Text(3, In(name)).Int(4, Now()).Run();
}

// Scores are times or negated distances: the smallest is the best.
EXPORT int ExpReadTopHightScore(int, int category) {
  Db db;
  Stmt st(db, "SELECT MIN(score) FROM scores WHERE category = ?");
  st.Int(1, category);
  if (!st.Step() || st.ColNull(0)) return -1;
  return static_cast<int>(st.ColInt(0));
}

// One question per list that has items: yes keeps the preset, no moves on to the next item.
EXPORT int ExpSelectCmb(SelectCmbBlock* b0, SelectCmbBlock* b1, SelectCmbBlock* b2, SelectCmbBlock* b3,
                        SelectCmbBlock* b4) {
  SelectCmbBlock* blocks[5] = {b0, b1, b2, b3, b4};
  for (SelectCmbBlock* b : blocks) {
    if (!b || b->bUse != 1 || b->nCount <= 0 || b->nCount > 100) continue;
    if (b->nSelect < 0 || b->nSelect >= b->nCount) b->nSelect = 0;
    std::string title = U(Field(b->szTitle));
    for (int tries = 0; tries < b->nCount; ++tries) {
      std::string item = U(Field(b->szItem[b->nSelect]));
      int r = Box(title + "：" + item + "でよろしいですか？", 0x4 | 0x20);
      if (r == 6) break;
      if (!g_box) return 0;
      b->nSelect = (b->nSelect + 1) % b->nCount;
      if (tries == b->nCount - 1) return 0;
    }
  }
  return 1;
}
