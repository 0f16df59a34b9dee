// Every setting of the game as a typed field, loaded and saved as a whole through the
// settings store (section "main").
#pragma once
#include <string>

#include "core/Common.h"

class CZuvIni {
 public:
  virtual ~CZuvIni() = default;
  int GetInt(const std::string& section, const std::string& key, int def);
  std::string GetString(const std::string& section, const std::string& key, const std::string& def);
  int WriteInt(const std::string& section, const std::string& key, int value);
  int WriteString(const std::string& section, const std::string& key, const std::string& value);
};

class CTarvelIni : public CZuvIni {
 public:
  void Load();
  // Writes every field and flushes the store to disk; 1 when the file was written.
  int Save();
  int ReadInt(const std::string& key, int def);
  std::string ReadString(const std::string& key, const std::string& def);
  int WriteInt(const std::string& key, int value);
  int WriteString(const std::string& key, const std::string& value);

  std::string m_strSection;
  CZuvCommon m_Common;

  std::string EXEC_PATH;
  int start_text = 0, INIT_START = 0, bgm_vol = 0, voice_mode = 0, voice_sound_mode = 0, voice_naiyou = 0,
      masu_move = 0, level = 0, game_mode = 0, game_net_mode = 0, blind_mode = 0, kakudai = 0, yakan = 0,
      muon = 0, gaidance_road = 0;
  std::string eria, name, syogai;
  int mes_bit_time = 0;
  int op[50] = {};
  int StageProgress[10][10] = {};
  int blind_mode_r = 0, level_r = 0, game_mode_r = 0;
  std::string eria_r, name_r, syogai_r;
  int kikan_r = 0, mause = 0, edit_font = 0, color_btn = 0, color_masu = 0, color_text = 0, color_back = 0,
      color_masu_kotei = 0, jyakusi_mode = 0;
  int soundvol[50] = {};
  // Where the lobby client finds the lobby server: a friend's machine as well as this one.
  std::string lobby_server;
  int lobby_port = 0;

 private:
  // One walk over every key, used by both Load and Save so the two sets never drift apart.
  template <class Visit>
  void EachSetting(Visit&& v);
};

extern CTarvelIni g_Ini;
