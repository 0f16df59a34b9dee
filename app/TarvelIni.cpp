/*
 * Moves the game's settings between typed fields and the platform's profile store. Load and Save
 * each set the section name, then hand a small local visitor to the same template walk, which
 * calls it with a key, a field and, for integers, a default. The reader assigns through the
 * field's reference; the writer passes the field's value on. Load has to run before the first
 * Save, because the fields start at zero or empty and Save writes them as they stand.
 */
#include "app/TarvelIni.h"

#include <cstdio>

#include "platform/settings.h"

int CZuvIni::GetInt(const std::string& section, const std::string& key, int def) {
  return plat::ProfileGetInt(section, key, def);
}
std::string CZuvIni::GetString(const std::string& section, const std::string& key, const std::string& def) {
  return plat::ProfileGetString(section, key, def);
}
int CZuvIni::WriteInt(const std::string& section, const std::string& key, int value) {
  return plat::ProfileWriteInt(section, key, value) ? 1 : 0;
}
int CZuvIni::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  return plat::ProfileWriteString(section, key, value) ? 1 : 0;
}

int CTarvelIni::ReadInt(const std::string& key, int def) { return CZuvIni::GetInt(m_strSection, key, def); }
std::string CTarvelIni::ReadString(const std::string& key, const std::string& def) {
  return CZuvIni::GetString(m_strSection, key, def);
}
// The CZuvIni qualifier is needed, since this two-argument WriteInt hides the base's
// three-argument one.
int CTarvelIni::WriteInt(const std::string& key, int value) { return CZuvIni::WriteInt(m_strSection, key, value); }
int CTarvelIni::WriteString(const std::string& key, const std::string& value) {
  return CZuvIni::WriteString(m_strSection, key, value);
}

namespace {
std::string Key(const char* fmt, int a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}
std::string Key(const char* fmt, int a, int b) {
  // The longest key built here, such as game_stage_9_9, has 14 characters; snprintf would cut off
  // anything past 31.
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}
}  // namespace

// The keys in load order, each with its default.
template <class Visit>
void CTarvelIni::EachSetting(Visit&& v) {
  v.Int("INIT_START", INIT_START, 0);
  v.Int("bgm_vol", bgm_vol, -2500);
  v.Int("masu_move", masu_move, 0);
  v.Int("start_text", start_text, 0);
  v.Int("voice_mode", voice_mode, 0);
  v.Int("voice_sound_mode", voice_sound_mode, 1);
  v.Int("voice_naiyou", voice_naiyou, 1);
  v.Int("level", level, 2);
  v.Int("game_mode", game_mode, 0);
  v.Int("game_net_mode", game_net_mode, 0);
  v.Int("blind_mode", blind_mode, 0);
  v.Int("blind_mode_r", blind_mode_r, 0);
  v.Int("kikan_r", kikan_r, 0);
  v.Int("mes_bit_time", mes_bit_time, 3000);
  for (int i = 0; i < 50; ++i) v.Int(Key("op_%d", i), op[i], 0);
  // Both indexes are part of the stored key: StageProgress[2][5] is kept as game_stage_2_5.
  for (int r = 0; r < 10; ++r)
    for (int m = 0; m < 10; ++m) v.Int(Key("game_stage_%d_%d", r, m), StageProgress[r][m], 0);
  v.Str("EXEC_PATH", EXEC_PATH);
  v.Int("kakudai", kakudai, 0);
  v.Int("yakan", yakan, 0);
  v.Int("muon", muon, 0);
  v.Int("gaidance_road", gaidance_road, 0);
  v.Int("mause", mause, 0);
  v.Str("eria", eria);
  v.Str("name", name);
  v.Str("syogai", syogai);
  v.Int("level_r", level_r, 2);
  v.Int("game_mode_r", game_mode_r, 0);
  v.Str("eria_r", eria_r);
  v.Str("name_r", name_r);
  v.Str("syogai_r", syogai_r);
  v.Int("jyakusi_mode", jyakusi_mode, 0);
  v.Int("color_masu", color_masu, 6);
  v.Int("color_masu_kotei", color_masu_kotei, 2);
  v.Int("color_text", color_text, 1);
  v.Int("color_back", color_back, 0);
  v.Int("color_btn", color_btn, 0);
  v.Int("edit_font", edit_font, 50);
  for (int i = 0; i < 50; ++i) v.Int(Key("soundvol_%d", i), soundvol[i], 0);
  v.Str("lobby_server", lobby_server);
  v.Int("lobby_port", lobby_port, 3331);
}

void CTarvelIni::Load() {
  // ReadInt and ReadString take the section from this member, so it is set before the walk.
  m_strSection = "main";
  struct Reader {
    CTarvelIni* ini;
    void Int(const std::string& k, int& f, int def) { f = ini->ReadInt(k, def); }
    void Str(const std::string& k, std::string& f) { f = ini->ReadString(k, ""); }
  } r{this};
  EachSetting(r);
  // An empty string counts as unset: a value saved empty comes back as this text, and the next
  // Save stores it.
  if (syogai.empty()) syogai = "視覚障害";
  if (syogai_r.empty()) syogai_r = "視覚障害";
  if (lobby_server.empty()) lobby_server = "localhost";
}

int CTarvelIni::Save() {
  m_strSection = "main";
  struct Writer {
    CTarvelIni* ini;
    // The default is ignored, so a field is stored even when it equals its default, and changing a
    // default in the walk leaves settings already saved as they are.
    void Int(const std::string& k, int& f, int) { ini->WriteInt(k, f); }
    void Str(const std::string& k, std::string& f) { ini->WriteString(k, f); }
  } w{this};
  EachSetting(w);
  return plat::ProfileFlush() ? 1 : 0;
}
