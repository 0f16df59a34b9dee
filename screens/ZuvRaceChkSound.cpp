#include "screens/ZuvRaceChkSound.h"

#include <algorithm>

#include "core/GameGlobals.h"
#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"
#include "sound/WavPlayThread.h"

namespace {

struct Line { const char* item; const char* reading; };

// Line k adjusts category k; the last two are the reset and the way back.
const Line kVolumeLines[6] = {
    {"BGM", "びーじーえむ"},       {"ゲーム音", "げーむおん"}, {"実況", "じっきょう"},
    {"説明", "せつめい"},           {"選択音", "せんたくおん"}, {"初期値に戻す", "しょきちにもどす"},
};
constexpr int kLineMusic = 0, kLineGame = 1, kLineCommentary = 2, kLineSpeech = 3, kLineClick = 4, kLineReset = 5;
constexpr int kVolumeStep = 100;

// The two car-guide entries share one file; they are told apart by side, the left one
// heard from the left. A unit away keeps them as loud as every other sample.
constexpr int kGuideLeftLine = 0, kGuideRightLine = 1;
constexpr float kGuideSide = 1.0f;

}  // namespace

const char* const CZuvRaceChkSound::kGuideCheck =
    "おんせいかくにん、エンターキーでおんせいかくにん、じょうげキーでほかのおんせい、くるまガイドひだり";
const char* const CZuvRaceChkSound::kGuideVolume =
    "おんりょうせってい、エンターキーでおんせいかくにん、じょうげキーでほかのおんせい、さゆうキーでボリュームちょうせい、びーじーえむ";
const char* const CZuvRaceChkSound::kResetDone = "すべてのおんりょうをしょきちにもどしました";
const char* const CZuvRaceChkSound::kExplainSentence =
    "せつめいおんせいのおんりょうせっていです、さゆうきーでぼりゅーむのちょうせいをおこなってください";

CZuvRaceChkSound::CZuvRaceChkSound() = default;

CZuvRaceChkSound::~CZuvRaceChkSound() { g_AquesTalkDll.StopSpeech(); }

std::string CZuvRaceChkSound::MakeSoundPath(const std::string& file) { return "sound\\" + file; }

void CZuvRaceChkSound::Init() {
  m_Title.LoadBoard("image", "onsei_title.bmp", list_screen::kPictureKey);
  m_Sample.m_Sound.m_nDevice = 0;
  m_Sample.InitSound(m_hWnd, "");
  m_arItem.clear();
  m_arReading.clear();
  if (m_nMode == 0) {
    // One line is kept for the way back.
    const int count = std::min(g_SoundVolume.GetCount(), kMaxLines - 1);
    for (int i = 0; i < count; ++i) {
      const std::string label = g_SoundVolume.GetLabel(i);
      m_arItem.push_back(label);
      m_arReading.push_back(label);
      m_Sample.AddSound(static_cast<unsigned>(i), MakeSoundPath(g_SoundVolume.GetFile(i)), 0);
    }
  } else {
    for (const Line& l : kVolumeLines) {
      m_arItem.emplace_back(l.item);
      m_arReading.emplace_back(l.reading);
    }
    // Slot 0 is registered but the BGM line plays the music of the bgm folder.
    m_Sample.AddSound(0, MakeSoundPath("menu_bak.zwv"), 0);
    m_Sample.AddSound(1, MakeSoundPath("EngineStart.zwv"), 0);
    m_Sample.AddSound(2, MakeSoundPath("10-1-1.zwv"), 0);
  }
  m_arItem.emplace_back("戻る");
  m_arReading.emplace_back("もどる");
  list_screen::SetupLines(m_arLine, kMaxLines, m_arItem, 50);
  for (int k = kLineMusic; k <= kLineClick; ++k) ShowLevel(k);
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  g_AquesTalkDll.Speak(m_nMode == 0 ? kGuideCheck : kGuideVolume);
}

bool CZuvRaceChkSound::ChangeVolume(int line, int step) {
  if (line < 0 || line >= kSoundVolCount) return false;
  const int old = g_nSoundVol[line];
  const int v = std::clamp(old + step, SoundVolFloor(line), 0);
  // A value stored out of range still comes back into it; only a press at a limit changes nothing.
  if (v == old) return false;
  g_nSoundVol[line] = v;
  if (line == kLineSpeech) g_AquesTalkDll.SetSpeechVolume(v);
  else if (line == kLineClick) m_Click.SetSoundVolume(list_screen::kClickOK, v);
  else m_Sample.SetSoundVolume(line, v);
  // Each category is its own: the menu music down must not take the engine pitch with it.
  if (line == kLineMusic) g_WavPlayThread.SetVolume(v);
  ShowLevel(line);
  return true;
}

int CZuvRaceChkSound::LevelOf(int v) { return (std::clamp(v, kSoundVolMin, 0) - kSoundVolMin) / kVolumeStep; }

std::string CZuvRaceChkSound::LevelText(int line) const {
  return std::to_string(LevelOf(g_nSoundVol[line]));
}

bool CZuvRaceChkSound::HasLevel(int line) const { return m_nMode == 1 && line >= kLineMusic && line <= kLineClick; }

void CZuvRaceChkSound::ShowLevel(int line) {
  if (!HasLevel(line) || line >= static_cast<int>(m_arItem.size())) return;
  m_arLine[line].SetMessageNow(m_arItem[line] + "　" + LevelText(line), 2);
}

void CZuvRaceChkSound::PlayChangeSample(int line) {
  const int v = line >= 0 && line < kSoundVolCount ? g_nSoundVol[line] : 0;
  // The new level is said (the speech line says it at its own new level), and the category's
  // own sound plays at it.
  g_AquesTalkDll.Speak(LevelText(line));
  switch (line) {
    case kLineMusic:
      // The music keeps playing while it is set; it is started only when it is not.
      // (ChangeVolume has given it the new level.)
      if (!m_bMusicOn) g_WavPlayThread.PostPlay(g_strAppFolder + "\\bgm\\menu_bak.zwv", true);
      m_bMusicOn = 1;
      break;
    case kLineGame:
    case kLineCommentary:
      if (m_nLastSlot == line) break;  // already looping at the new level
      m_Sample.PlaySound(line, 0, 0);
      m_Sample.SetSoundVolume(line, v);  // a first play has just loaded the slot
      break;
    case kLineSpeech:
      g_AquesTalkDll.SetSpeechVolume(v);  // the new line's buffer takes the level too
      break;
    case kLineClick:
      m_Click.PlaySound(list_screen::kClickOK, 0, 0);
      m_Click.SetSoundVolume(list_screen::kClickOK, v);
      break;
    default: break;
  }
}

void CZuvRaceChkSound::PlayLimitClick() {
  // Slot 2 shares its recorded volume with the commentary sample: the click takes its own first.
  m_Click.SetSoundVolume(list_screen::kClickNG, g_nSoundVol[4]);
  m_Click.PlaySound(list_screen::kClickNG, 0, 0);
}

void CZuvRaceChkSound::PlaySampleLooping(int slot) {
  if (m_nLastSlot != -1) m_Sample.StopSound(m_nLastSlot);
  m_Sample.PlaySound(slot, 1, 1);
  m_nLastSlot = slot;
}

void CZuvRaceChkSound::PlayVolumeSample(int line) {
  g_WavPlayThread.Stop();
  m_bMusicOn = line == kLineMusic;
  g_AquesTalkDll.StopSpeech();
  if (m_nLastSlot != -1) m_Sample.StopSound(m_nLastSlot);
  switch (line) {
    case kLineSpeech: g_AquesTalkDll.Speak(kExplainSentence); break;
    case kLineMusic: g_WavPlayThread.PostPlay(g_strAppFolder + "\\bgm\\menu_bak.zwv", true); break;
    case kLineClick: m_Click.PlaySound(list_screen::kClickOK, 0, 0); break;
    case kLineReset:
      std::fill(std::begin(g_nSoundVol), std::end(g_nSoundVol), 0);
      for (int k = kLineMusic; k <= kLineClick; ++k) ShowLevel(k);
      break;
    default: PlaySampleLooping(line); break;  // the last line's slot holds nothing
  }
  ApplyVolumes();
  // Said once the speech has its level back, so the confirmation itself is heard.
  if (line == kLineReset) g_AquesTalkDll.Speak(kResetDone);
}

void CZuvRaceChkSound::ApplyVolumes() {
  // SetSoundVolume also records the volume in the shared per-slot table.
  for (int i = 0; i < kSoundVolCount; ++i)
    if (m_Sample.m_Sound.Has3DBuffer(i)) m_Sample.SetSoundVolume(i, g_nSoundVol[i]);
  for (int slot = list_screen::kClickOK; slot <= list_screen::kClickNG; ++slot)
    m_Click.SetSoundVolume(slot, g_nSoundVol[4]);
  g_WavPlayThread.SetVolume(g_nSoundVol[0]);
  g_AquesTalkDll.SetSpeechVolume(g_nSoundVol[3]);
}

void CZuvRaceChkSound::PlayCheckSample(int line) {
  PlaySampleLooping(line);
  // A race leaves the listener on the player's car; the samples are heard where the player is.
  m_Sample.m_Sound.SetListener(0, 0, 0, 0, 0, 1);
  float x = 0;
  if (line == kGuideLeftLine) x = -kGuideSide;
  else if (line == kGuideRightLine) x = kGuideSide;
  m_Sample.SetSoundPos(line, x, 0, 0);
}

int CZuvRaceChkSound::OnKey(int nKey) {
  if (nKey == plat::VK_ESCAPE) {
    m_bDone = 1;
    g_WavPlayThread.Stop();
    m_bMusicOn = 0;
    return 1;
  }
  if (list_screen::IsUp(nKey)) {
    m_nCursor -= 1;
  } else if (list_screen::IsDown(nKey)) {
    m_nCursor += 1;
  } else if (m_nMode == 1 && (list_screen::IsLeft(nKey) || list_screen::IsRight(nKey))) {
    if (!HasLevel(m_nCursor)) return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, false);
    // No click on a change: the level is said and the category's own sound plays at it. At a
    // limit nothing changes, and the end click says so.
    if (ChangeVolume(m_nCursor, list_screen::IsLeft(nKey) ? -kVolumeStep : kVolumeStep)) PlayChangeSample(m_nCursor);
    else PlayLimitClick();
    return 0;
  } else if (list_screen::IsChoice(nKey)) {
    if (m_nMode == 1) PlayVolumeSample(m_nCursor);
    else PlayCheckSample(m_nCursor);
    if (m_nCursor == static_cast<int>(m_arItem.size()) - 1) {
      g_WavPlayThread.Stop();
      m_bDone = 1;
    }
    return 1;
  }
  // A volume line is read with its level.
  const int line = std::clamp(m_nCursor, 0, static_cast<int>(m_arReading.size()) - 1);
  if (HasLevel(line)) {
    const std::string text = m_arReading[line] + "、" + LevelText(line);
    return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, false, &text);
  }
  return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, false);
}

void CZuvRaceChkSound::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  list_screen::DrawTitle(m_Title);
  // The sound check scrolls with the cursor at the top; the volume lines all fit.
  const int first = m_nMode == 0 ? m_nCursor : 0;
  list_screen::DrawLineWindow(m_arLine, static_cast<int>(m_arItem.size()), first, kShownLines, m_nCursor, 100);
  if (g_pD3DSprite) g_pD3DSprite->End();
}
