// The main menu's items in the order the cursor meets them. The menu's lines, the frame's choice
// and the test scripts that walk the menu all read this one list.
#pragma once

namespace main_menu {

enum Item : int {
  kRace1,
  kRace2,
  kRace3,
  kCannonball,
  kTestRun,
  kSchool,
  kSoundCheck,
  kVolume,
  kSettings,
  kHelp,
  kNetMatch,
  kUpdate,
  kQuit,
  kItemCount
};

struct Entry {
  const char* item;
  const char* reading;
};

inline constexpr Entry kEntries[kItemCount] = {
    {"レース1", "レースいち"},
    {"レース2", "レースに"},
    {"レース3", "レースさん"},
    {"キャノンボール", "キャノンボール"},
    {"テスト走行", "テストそうこう"},
    {"走り方教室", "はしりかたきょうしつ"},
    {"音声確認", "おんせいかくにん"},
    {"音量設定", "おんりょうせってい"},
    {"設定", "せってい"},
    {"ヘルプ", "ヘルプ"},
    {"ネット対戦", "ネットたいせん"},
    {"アップデート", "アップデート"},
    {"終了", "しゅうりょう"},
};

// The four race items choose the race by their place: the first race is 0.
static_assert(kRace1 == 0 && kCannonball == 3);

}  // namespace main_menu
