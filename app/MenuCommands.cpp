// The window menu of the main window and its commands: the maker's web pages through the
// service library, the help pages in the library's text window, the version box, the update
// check and the exit.
#include <string>
#include <vector>

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "platform/loop.h"
#include "platform/msgbox.h"

namespace {

// ID_USER_INFO, ID_HELP_VOLUME and ID_CHECK_FILE are on no menu of the bar, yet OnCommand handles
// them. An id added here needs a case there too, or its command falls to the default and does
// nothing.
enum : unsigned {
  ID_NEWS = 32814, ID_EXIT = 32818, ID_BOARD_VIEW = 32780, ID_BOARD_WRITE = 32781,
  ID_NET_RANKING = 32783, ID_CHAMPIONS = 32784, ID_CHALLENGERS = 32790, ID_HIGH_SCORE = 32822,
  ID_NET_HISTORY = 32829, ID_HELP_FEATURES = 32791, ID_HELP_RULES = 32792, ID_HELP_DRIVE = 32793,
  ID_HELP_SOUNDS = 32827, ID_HELP_PAD = 32825, ID_HELP_NET = 32824, ID_OPINION = 32803,
  ID_UPDATE = 32805, ID_ABOUT = 32806, ID_USER_INFO = 32815, ID_HELP_VOLUME = 32826,
  ID_CHECK_FILE = 32804,
};

// The bar is built on the first call and then stays for the life of the program, so GetMenu can
// hand out its address.
const CWindowMenu& MainMenuBar() {
  static const CWindowMenu bar{{
      {"ファイル", {{"お知らせ", ID_NEWS}, {"終了", ID_EXIT}}},
      {"掲示板", {{"掲示板参照", ID_BOARD_VIEW}, {"掲示板書き込み", ID_BOARD_WRITE}}},
      {"ランキング参照",
       {{"ネットランキング", ID_NET_RANKING}, {"歴代チャンピオン", ID_CHAMPIONS},
        {"最近のチャレンジャー", ID_CHALLENGERS}, {"ハイスコア", ID_HIGH_SCORE},
        {"ネット対戦の足跡", ID_NET_HISTORY}}},
      {"ヘルプ",
       {{"本ゲームの特徴", ID_HELP_FEATURES}, {"ルール", ID_HELP_RULES}, {"遊び方", ID_HELP_DRIVE},
        {"音声使用方法", ID_HELP_SOUNDS}, {"ゲームパッド使用方法", ID_HELP_PAD},
        {"ネット対戦", ID_HELP_NET}, {"意見・感想送信", ID_OPINION}, {"自動アップデート", ID_UPDATE},
        {"バージョン情報", ID_ABOUT}}},
  }};
  return bar;
}

// Runs a command between the menu-mode calls that pause and resume the menu's music.
template <class F>
void InMenuMode(CTarvelDlg& dlg, F&& f) {
  // The two OnMenuMode calls must stay a pair around the work. A return inside f leaves only the
  // lambda, so the closing call still runs.
  dlg.OnMenuMode(1);
  f();
  dlg.OnMenuMode(0);
}

// A help page: its title, whether the title ends its own line, and the lines after it.
struct HelpPage {
  // The id is the key HelpPageText searches by, so it must be unique; with a duplicate only the
  // earlier page would be found.
  unsigned id;
  const char* title;
  // False when the first line carries on the title's sentence: the title "ネット対戦" and the line
  // "について。" come out as one line, "ネット対戦について。".
  bool titleBreak;
  std::vector<const char*> lines;
};

// The order of the pages has no meaning, as they are looked up by id. Empty strings in a page are
// kept and come out as blank lines.
const std::vector<HelpPage>& HelpPages() {
  static const std::vector<HelpPage> pages = {
      {ID_HELP_FEATURES, "本ゲームの特徴", true,
       {"音声で遊べるレースゲームです。",
        "自分の車の位置を音で知らせるので、視覚障害者も健常者と対等に競えます。",
        "メニューは音声合成ライブラリで読み上げます。",
        "レース中は実況が順位や差、周回を伝えます。",
        "弱視の方のために画面の拡大表示ができます。",
        "夜間表示で見やすい配色にできます。",
        "振動するゲームパッドに対応しています。",
        "インターネットで二人対戦ができます。",
        "走り方教室で基本の操作を練習できます。",
        "音声確認で効果音を一つずつ聞き、音量を音ごとに調節できます。",
        "ライバルのいないテスト走行ができます。",
        "一位になるとインターネットに記録を登録できます。",
        "少ないキーで遊べます。",
        "自動アップデートで最新版に更新できます。",
        "設定メニューで遊び方を変えられます。",
        "夜間表示の切り替えも設定メニューからできます。",
        "コンティニューするたびにライバルが少し遅くなります。",
        "何度でも挑戦してください。",
        "",
        ""}},
      {ID_HELP_RULES, "本ゲームのルール", false,
       {"。",
        "○概要。",
        "決められた周回数を走り、順位を競います。",
        "耐久レースは十分間に走った距離を競います。",
        "壁にぶつかると速度が三分の一になって跳ね返ります。",
        "前の車に追突すると速度が落ちます。",
        "一位になったときだけ次のコースへ進めます。",
        "最後のコースのあと、ネットランキングに登録できます。",
        "○装備説明。",
        "レースごとに装備を一つ選べます。",
        "スタッドレスタイヤ　氷の路面で滑りにくくなります。",
        "パワーステアリング　ハンドルがよく切れます。",
        "パワーボディ　ぶつかっても壊れにくくなります。",
        "ターボ　三回まで加速できます。",
        "○コース説明",
        "ノーマル　普通の路面だけのコースです。",
        "特殊　砂や氷、雷の路面があります。",
        "アイテム　アイテムボックスがあります。",
        "すべて　特殊な路面とアイテムの両方があります。",
        "スピード　速さだけを競います。",
        "耐久　十分間走り続けます。",
        "○路面説明。",
        "砂　速度が落ちます。パワーボディで和らぎます。",
        "氷　滑りやすくなります。スタッドレスタイヤで和らぎます。",
        "雷　雷が落ちて車が止まります。パワーボディで和らぎます。",
        "○アイテム説明。",
        "アイテムボックスに触れるとアイテムが手に入ります。",
        "よいアイテムは装備や弾が増えます。",
        "悪いアイテムは速度が落ちたり、車が回ったりします。",
        "誘導弾は前の車を追いかけて当たります。",
        "当たった車はしばらく回ります。",
        "オイルは後ろにまき、踏んだ車を滑らせます。",
        "自分のオイルにも気をつけてください。",
        "弾の数には限りがあります。",
        "アイテムのあるコースで使えます。",
        "アイテムのないコースでは弾は使えません。",
        "よいレースを。",
        "",
        ""}},
      {ID_HELP_DRIVE, "本ゲームの走り方", false,
       {"。",
        "誘導音は道の中央の方向から聞こえます。",
        "誘導音が正面から聞こえるようにハンドルを切ってください。",
        "自分の車はエンジン音、ほかの車は電子音で聞こえます。",
        "壁にぶつかったり、砂の路面を走ったりすると速度が落ちます。",
        "ほかの車にぶつかっても速度が落ちます。",
        "離されたライバルは速度を上げて追いかけてきます。",
        "Cキーでターボを使います。",
        "Xキーで誘導距離を切り替えます。",
        "近く、20メートル、30メートル、自動の順に変わります。",
        "",
        "キー操作",
        ""}},
      {ID_HELP_NET, "ネット対戦", false,
       {"について。",
        "二人で対戦できます。二人のゲームはロビーサーバーを通してつながります。",
        "初めに名前を入力してください。",
        "メニューでネット対戦を選ぶと、ゲームを閉じて対戦相手を待ちます。待っている間はEscキーでやめられます。",
        "先に待っていた人がレース、コースモード、コースを選びます。耐久は選べません。",
        "二人が装備を選ぶと、二台で一周のレースが始まります。",
        "ゴールまでのタイムが相手より短いほうが優勝です。同じタイムのときは先に待っていた人の勝ちです。",
        "レース中にEscキーを押すと、対戦をやめるか聞かれます。やめると負けになります。",
        "相手との接続が切れたときは、そのままひとりで走ります。",
        ""}},
      {ID_HELP_PAD, "ゲームパッド", true,
       {"振動するゲームパッドで遊べます。",
        "メニューはパッドのボタンで操作できます。",
        "パッドの方向は矢印キーと同じ働きをします。",
        "上　アクセル",
        "下　ブレーキ",
        "左右　ハンドル",
        "壁に近づくとパッドが振動します。",
        "ぶつかったときも振動します。",
        "ボタン１　オイル撒き散らし",
        "ボタン２　誘導距離の切り替え",
        "ボタン３　ターボ",
        "ボタン４　誘導弾発射",
        "",
        ""}},
      {ID_HELP_VOLUME, "音量調節", true,
       {"BGM、ゲーム音、実況、メニュー読み上げの音量を調節できます。",
        "上下キーで項目を選びます。",
        "左右キーで音量を変えます。",
        "エンターキーで決定します。",
        "",
        ""}},
      {ID_HELP_SOUNDS, "音声使用方法", true,
       {"音を頼りに走ります。",
        "エンジン音は速度が上がると高くなります。",
        "壁に近づくと警告音が鳴ります。",
        "警告音は近い壁の側から聞こえます。",
        "○衝突予測",
        "前の車にぶつかりそうになると知らせます。",
        "アイテムボックスが近づくと音で知らせます。",
        "アイテムを取ると、よいか悪いかで音が違います。",
        "砂の路面では砂の音がします。",
        "氷の路面では滑る音がします。",
        "雷の路面では雷の音がします。",
        "ターボを使うとターボの音がします。",
        "実況が順位と差を伝えます。",
        "",
        ""}},
  };
  return pages;
}

// The closing key tables of the driving page.
const char* const kDriveKeys[] = {
    "メニュー操作", "上矢印キー　項目移動", "下矢印キー　項目移動", "エンターキー　決定", "レース操作",
    "上矢印キー　アクセル（速度アップ）", "下矢印キー　ブレーキ（速度ダウン）", "左矢印キー　左ハンドル",
    "右矢印キー　右ハンドル", "Sキー　誘導弾発射", "Dキー　オイル撒き散らし", "Cキー　ターボ",
    "ESCAPEキー　画面を閉じる",
};

}  // namespace

// The caller gets a pointer to the shared static bar and must not delete it.
const CWindowMenu* CTarvelDlg::GetMenu() const { return &MainMenuBar(); }

// Joins a page into one text with CR LF after every line. An id without a page gives an empty
// string, which ShowHelpPage takes as nothing to show.
std::string CTarvelDlg::HelpPageText(unsigned id) {
  for (const auto& page : HelpPages()) {
    if (page.id != id) continue;
    std::string text = page.title;
    if (page.titleBreak) text += "\r\n";
    // The lines are copied because the driving page gets the key table appended; the static page
    // itself must stay as it is, or the table would grow with each opening.
    std::vector<std::string> lines(page.lines.begin(), page.lines.end());
    // The key table follows the page's own last lines, the heading "キー操作" and a blank one, so
    // those two must stay at the end of that page.
    if (id == ID_HELP_DRIVE)
      for (const char* k : kDriveKeys) lines.emplace_back(k);
    for (const auto& line : lines) text += line + "\r\n";
    return text;
  }
  return std::string();
}

std::string CTarvelDlg::PageAddress(const char* path) {
  // The maker's server is not ours to name: the host is a setting, local unless set.
  // Only a host name (and port) is taken, so the setting cannot change the page's path or query.
  std::string host = g_Ini.ReadString("service_host", "");
  // An empty setting or one longer than 253 characters fails here, before its characters are
  // looked at.
  bool plain = !host.empty() && host.size() <= 253;
  // One character outside letters, digits, dot, hyphen and colon fails the whole value. A slash,
  // question mark, at sign or space is refused this way, and so are the brackets of an IPv6
  // literal.
  for (char c : host)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == ':');
  // A refused value is replaced as a whole and not trimmed to its good characters, which could
  // name some other host.
  if (!plain) host = "localhost";
  return "http://" + host + path;
}

// Some commands are put in menu mode here, while handlers such as OnNews and OnAbout do it
// themselves. Wrap a new command in one place only: nested, the inner call would end menu mode
// while the outer command is still running.
void CTarvelDlg::OnCommand(unsigned id) {
  switch (id) {
    case ID_NEWS: OnNews(); break;
    case ID_EXIT: OnExit(); break;
    case ID_BOARD_VIEW: OnBoardView(); break;
    case ID_BOARD_WRITE: OnBoardWrite(); break;
    case ID_NET_RANKING: InMenuMode(*this, [&] { OnNetRanking(); }); break;
    case ID_HIGH_SCORE: InMenuMode(*this, [&] { OnHighScore(); }); break;
    case ID_CHAMPIONS: InMenuMode(*this, [&] { OnChampions(); }); break;
    case ID_CHALLENGERS: InMenuMode(*this, [&] { OnChallengers(); }); break;
    case ID_NET_HISTORY: OnNetMatchHistory(); break;
    case ID_OPINION: OnSendOpinion(); break;
    case ID_UPDATE: OnAutoUpdate(); break;
    case ID_ABOUT: OnAbout(); break;
    case ID_USER_INFO: InMenuMode(*this, [&] { EditUserInfo(); }); break;
    case ID_CHECK_FILE: InMenuMode(*this, [&] { ShowCheckFile(); }); break;
    case ID_HELP_FEATURES: case ID_HELP_RULES: case ID_HELP_DRIVE: case ID_HELP_SOUNDS:
    case ID_HELP_PAD: case ID_HELP_NET: case ID_HELP_VOLUME:
      InMenuMode(*this, [&] { ShowHelpPage(id); });
      break;
    default: break;
  }
}

void CTarvelDlg::OnNews() {
  InMenuMode(*this, [&] { DllRecvInfo(PageAddress("/game/tvl2/info.htm")); });
}

// Menu mode is entered and not left again, because the dialog ends right after.
void CTarvelDlg::OnExit() {
  OnMenuMode(1);
  plat::EndDialog(1);
}

void CTarvelDlg::OnBoardView() {
  InMenuMode(*this, [&] { DllGetKeijiban(PageAddress("/game/tvl2/keijiban.asp"), g_Ini.syogai, ""); });
}

// The call works on local copies. The area, name and third field are kept for next time only when
// it reports success; the message text is not kept in any case.
void CTarvelDlg::OnBoardWrite() {
  InMenuMode(*this, [&] {
    std::string area = m_strEria, name = m_strName, syogai = m_strSyogai, text = "0";
    if (DllSetKeijiban(PageAddress("/game/tvl2/keijibanset.asp"), area, name, syogai, text)) {
      m_strEria = area;
      m_strName = name;
      m_strSyogai = syogai;
    }
  });
}

void CTarvelDlg::OnSendOpinion() {
  InMenuMode(*this, [&] { DllSendKansou(PageAddress("/game/kansou/kansou_set.asp"), "mail", g_Ini.name); });
}

// Unlike the other page handlers here, this one opens its page without the menu-mode calls.
void CTarvelDlg::OnNetMatchHistory() {
  DllRankNet(PageAddress("/game/tvl2/netvsrecord.asp"), "", 1, 0, 0, 0, 0, 0, 0, "");
}

void CTarvelDlg::OnAutoUpdate() { RunAutoUpdate(); }

void CTarvelDlg::OnAbout() {
  InMenuMode(*this, [&] {
    plat::MessageBox("Tarvel2 Version 2.001\r\n音で走るレースゲーム", "バージョン情報 Tarvel2", plat::MB_OK);
  });
}

void CTarvelDlg::ShowCheckFile() { ShowTextFile(m_strCurDir + "\\TarvelChk"); }

// Kind 3 has a page of its own and passes -1 in the two places where the other kinds pass the
// period setting and 1.
void CTarvelDlg::ShowRankingPage(int kind) {
  const char* path = kind == 3 ? "/game/tvl2/GameCamp.asp" : "/game/tvl2/GameResult.asp";
  // Adding 111 turns three counts from 0 into three digits from 1: race, mode, course. Race 2,
  // mode 1, course 4 gives 4 + 10 + 200 + 111 = 325. It reads this way only while each count stays
  // below 9.
  int category = m_nCourse + 10 * m_nCourseMode + 100 * m_nRace + 111;
  // The ninth value comes from a heading the game never records; nothing is known, so 0.
  DllRankNet(PageAddress(path), "", kind, category, m_nCourseMode, 0, kind == 3 ? -1 : g_Ini.kikan_r,
             kind == 3 ? -1 : 1, 0, "");
}

// Lets the player pick race, mode and course, then opens the result page for them. The choice
// lives in local values, so the game's own selection does not change.
void CTarvelDlg::ShowScoreList(int kind) {
  std::vector<std::string> lists[5] = {
      {"コース１", "コース２", "コース３", "キャノンボール"},
      {"通常", "特殊", "アイテム", "すべて", "スピード", "耐久"},
      {"１コース", "２コース", "３コース", "４コース", "５コース", "６コース", "７コース", "８コース"},
      {},
      {}};
  std::string titles[5] = {"モード", "モード", "コース", "", ""};
  // The entries must keep the order of the lists above, since each is an index into its list. The
  // last two lists are empty and their entries are not read afterwards.
  int selections[5] = {m_nRace, m_nCourseMode, m_nCourse, 0, 0};
  // A false result leaves without opening a page.
  if (!DllSelectCmb(lists, titles, selections)) return;
  // The category is built as in ShowRankingPage: race 1, mode 2, course 3 gives 3 + 20 + 100 + 111
  // = 234.
  int r = selections[0], m = selections[1], c = selections[2];
  DllRankNet(PageAddress("/game/tvl2/GameResult.asp"), m_strSyogai, kind, c + 10 * m + 100 * r + 111, m + 1,
             g_Ini.blind_mode, 0, g_Ini.game_net_mode, 0, "");
}

// A help page is read on the window menu's page rather than the library's text window:
// that one speaks a page as one breathless line and cannot show a long one.
void CTarvelDlg::ShowHelpPage(unsigned id) {
  std::string text = HelpPageText(id);
  // An id without a page gives an empty text, and then no page is opened.
  if (!text.empty()) ReadPage(text);
}
