// The voice list, the clip registration, picking and phrase assembly, and the spoken numbers,
// times and car names every generator rests on.
#include "race/VoiceAnnouncement.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/Common.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"
#include "sound/WaveFile.h"

// Picks recorded clips by category and item, strings them together in one phrase buffer and plays
// the result, taking turns with synthesised speech. A caller clears the buffer, appends parts
// while collecting their text, then plays; a phrase that may not start yet is copied into a short
// queue that also holds lines to synthesise. The per-frame position update drains that queue.
// Clips and list must be loaded first, since without records each pick comes back empty and
// nothing is played.
VoiceMemory g_VoiceMemory;

namespace {

// The text to remove must not be empty: find would match at 0, erase nothing and loop forever.
void RemoveAll(std::string& s, const std::string& what) {
  for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
}

bool Has(const std::string& line, const char* tag) { return line.find(tag) != std::string::npos; }

// Takes the bare tag name, while Has takes it with its brackets. Text that is not a number gives
// 0.
int TagInt(const std::string& line, const char* tag) {
  return static_cast<int>(std::strtol(GetTagText(line, tag).c_str(), nullptr, 10));
}

}  // namespace

// The queue is emptied first because StopAllVoices leaves it alone; passing true also ends a
// lesson sentence.
CVoiceAnnouncement::~CVoiceAnnouncement() {
  m_arWaiting.clear();
  StopAllVoices(true);
  ClearVoiceList();
}

// ---- the list and the clips

int CVoiceAnnouncement::LoadVoiceList() {
  // A filled list is kept, so the serials that clips were registered under stay valid.
  if (!m_arVoice.empty()) return static_cast<int>(m_arVoice.size());
  ClearVoiceList();
  auto path = plat::ResolveFile(m_bAltFolder ? "voiceh\\list.zxm" : "voice\\list.zxm");
  if (!path) return 0;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return 0;
  int serial = 1;
  std::unique_ptr<VoiceEntry> cur;
  for (std::string raw; std::getline(in, raw);) {
    // Converted before the fields are read, so that the full-width space removed below matches as
    // UTF-8.
    const std::string line = plat::RemoveCrLf(plat::Cp932ToUtf8(raw));
    if (Has(line, "<DATA>")) cur = std::make_unique<VoiceEntry>();  // a record left open is dropped
    if (!cur) continue;
    if (Has(line, "<NAME>")) {
      cur->NAME = GetTagText(line, "NAME");
      // Counted per NAME line, even for a record dropped later, so a serial need not be the list
      // index plus one; look records up by nSerial.
      cur->nSerial = serial++;
    }
    if (Has(line, "<TEXT>")) cur->TEXT = GetTagText(line, "TEXT");
    if (Has(line, "<NO>")) cur->NO = TagInt(line, "NO");
    if (Has(line, "<MODE1>")) cur->MODE1 = TagInt(line, "MODE1");
    if (Has(line, "<MODE2>")) cur->MODE2 = TagInt(line, "MODE2");
    if (Has(line, "<TITLE>")) cur->TITLE = GetTagText(line, "TITLE");
    if (Has(line, "<KANA>")) cur->KANA = GetTagText(line, "KANA");
    if (Has(line, "</DATA>")) {
      for (std::string* s : {&cur->NAME, &cur->TEXT, &cur->TITLE, &cur->KANA}) {
        RemoveAll(*s, " ");
        RemoveAll(*s, "　");
      }
      m_arVoice.push_back(std::move(cur));
    }
  }
  return static_cast<int>(m_arVoice.size());
}

void CVoiceAnnouncement::LoadVoiceClips() {
  m_Sound.m_bHoldPhrase = true;  // no comment may cut what sounds by writing over it
  LoadClip(PhraseBuffer, "mem.zwv");  // its length bounds every phrase
  LoadVoiceList();
  for (const auto& e : m_arVoice) LoadClip(e->nSerial, e->NAME + ".zwv");
}

void CVoiceAnnouncement::ClearVoiceList() { m_arVoice.clear(); }

const VoiceEntry* CVoiceAnnouncement::PickEntry(int category, int item) const {
  std::vector<const VoiceEntry*> found;
  for (const auto& e : m_arVoice)
    if (e->NO == category && e->MODE1 == item && e->MODE2 == 0) found.push_back(e.get());
  if (found.empty()) return nullptr;
  // Scales the random number to an index: with 3 candidates, 16384 gives 0.5 * 3 = 1.5, so index
  // 1. The min below keeps the index inside the list.
  size_t k = static_cast<size_t>(plat::Rand() / 32768.0 * static_cast<double>(found.size()));
  return found[std::min(k, found.size() - 1)];
}

void CVoiceAnnouncement::LoadClip(int slot, const std::string& file) {
  AddSound(static_cast<unsigned>(slot), "voice\\" + file, 0);
}

// ---- phrase assembly

std::string CVoiceAnnouncement::SayPart(int item, int category, int append) {
  // PickEntry takes category first, the reverse of this method's own order.
  const VoiceEntry* e = PickEntry(category, item);
  if (!e) return std::string();
  // A missing clip is a silent part; its text is still shown.
  m_Sound.AppendClip(e->nSerial, append);
  return e->TEXT;
}

std::string CVoiceAnnouncement::SayPhrase(int category, int item) {
  // What sounds is left alone here: PlayPhrase decides whether this one may cut it.
  m_Sound.ClearPhraseBuffer();
  std::string text = SayPart(item, category, 1);
  if (!text.empty() && !PlayPhrase(false, text)) text.clear();
  return text;
}

void CVoiceAnnouncement::BeginPhrase() { m_Sound.ClearPhraseBuffer(); }

std::string CVoiceAnnouncement::EndPhrase(const std::string& text) {
  if (!text.empty() && !PlayPhrase(false, text)) return std::string();
  return text;
}

bool CVoiceAnnouncement::PhraseSounding() const {
  // The phrase buffer plays on in silence past the phrase's last clip: that part is quiet.
  const int32_t left = static_cast<int32_t>(m_dwPhraseEnd - plat::GetTickCount());
  return left > 0 && (m_Sound.GetStatus(PhraseBuffer) & plat::SOUND_STATUS_PLAYING) != 0;
}

bool CVoiceAnnouncement::VoiceBusy() const {
  return PhraseSounding() || g_AquesTalkDll.IsSpeaking() || !m_arWaiting.empty();
}

bool CVoiceAnnouncement::PlayPhrase(bool lesson, const std::string& text) {
  const int kind = lesson ? kLesson : m_nKind;
  std::vector<unsigned> clips = m_Sound.PhraseClips();
  const uint32_t now = plat::GetTickCount();
  if (kind == kStatus && !text.empty()) {
    // The same remark again within a minute tells nothing new.
    auto heard = std::find_if(m_arStatusHeard.begin(), m_arStatusHeard.end(),
                              [&](const auto& h) { return h.first == text; });
    if (heard != m_arStatusHeard.end() && now - heard->second < 60000) return false;
    if (heard != m_arStatusHeard.end()) heard->second = now;
    else m_arStatusHeard.emplace_back(text, now);
  }
  const bool sounding = PhraseSounding();
  const bool speaking = g_AquesTalkDll.IsSpeaking();
  bool playNow = !sounding && !speaking && m_arWaiting.empty();
  // A warning that can wait for the end of what sounds and still come in time does so.
  const int32_t left = static_cast<int32_t>(m_dwPhraseEnd - now);
  const bool canWait = sounding && !speaking && left <= m_nUrgentSlack;
  const bool cuts = kind == kLesson || (kind == kUrgent && !canWait && !(sounding && m_nSoundingKind >= kUrgent));
  if (!playNow && cuts) {
    // A bend will not wait, nor a lesson's next sentence: what is being said goes again
    // after it when it was news.
    if (sounding && m_nSoundingKind == kEvent) {
      Waiting again;
      again.nKind = kEvent;
      again.clips = UnheardRest();
      again.bRebuild = true;
      again.dwQueued = now;
      if (!again.clips.empty()) m_arWaiting.push_front(std::move(again));
    }
    if (speaking) {
      Waiting again;
      again.bLine = true;
      again.strLine = m_strLine;
      m_arWaiting.push_front(std::move(again));
      g_AquesTalkDll.StopSpeech();
    }
    playNow = true;
  } else if (!playNow && kind == kEvent && sounding && m_nSoundingKind == kStatus && !speaking) {
    // A remark gives way to news, which goes ahead of nothing that already waits.
    playNow = std::none_of(m_arWaiting.begin(), m_arWaiting.end(), [](const Waiting& w) { return w.nKind >= kEvent; });
  }
  if (!playNow) {
    Waiting w;
    w.bLesson = lesson;
    w.nKind = kind;
    w.pcm = m_Sound.PhraseSamples();
    w.clips = std::move(clips);
    w.clipEnds = m_Sound.PhraseClipEnds();
    w.strSpoken = std::move(m_strSpoken);
    w.dwQueued = now;
    m_strSpoken.clear();
    Wait(std::move(w));
    return true;
  }
  StartPhrase(clips, kind, m_strSpoken);
  m_strSpoken.clear();
  return true;
}

bool CVoiceAnnouncement::SynthesisedPhrase(const std::string& text) {
  int size = 0;
  unsigned char* wave = g_AquesTalkDll.Synthesize(text, size);
  if (!wave) return false;
  // The library's samples as the clips were made from them: 16-bit mono at the phrase's rate,
  // the silence at either end cut as it is from every clip.
  size_t begin = 0, length = static_cast<size_t>(size) & ~size_t{1};
  TrimSilence(wave, length, 16, begin, length);
  std::vector<uint8_t> pcm(wave + begin, wave + begin + length);
  g_AquesTalkDll.FreeWave(wave);
  if (pcm.empty() || m_Sound.RestorePhrase(pcm, {}) != S_OK) return false;
  m_strSpoken = text;
  PlayPhrase(false, text);
  return true;
}

void CVoiceAnnouncement::StartPhrase(const std::vector<unsigned>& clips, int kind, const std::string& spoken) {
  if (plat::TraceEnabled()) {
    // Which clips the phrase holds, in the order they are heard.
    std::vector<std::string> names, texts;
    // A number is said in parts (200, 20): its parts' texts side by side would read 20020, so
    // the first part carries the whole figure and the others none.
    int numberAt = -1, number = 0;
    for (unsigned key : clips) {
      auto e = std::find_if(m_arVoice.begin(), m_arVoice.end(),
                            [key](const auto& v) { return v->nSerial == static_cast<int>(key); });
      names.push_back(e == m_arVoice.end() ? std::string() : (*e)->NAME);
      texts.push_back(e == m_arVoice.end() ? std::string() : (*e)->TEXT);
      if (e == m_arVoice.end() || (*e)->NO != 2) {
        numberAt = -1;
        continue;
      }
      if (numberAt < 0) {
        numberAt = static_cast<int>(texts.size()) - 1;
        number = 0;
      } else {
        texts.back().clear();
      }
      number += (*e)->MODE1;
      texts[static_cast<size_t>(numberAt)] = std::to_string(number);
    }
    if (!spoken.empty()) texts.push_back(spoken);
    plat::Trace("phrase").StrList("clips", names).StrList("texts", texts).Int("ms", m_Sound.PhraseMs()).Emit();
  }
  m_nSoundingKind = kind;
  m_Sounding.bLesson = kind == kLesson;
  m_Sounding.clips = clips;
  m_Sounding.clipEnds = m_Sound.PhraseClipEnds();
  m_dwPhraseStart = plat::GetTickCount();
  m_dwPhraseEnd = m_dwPhraseStart + static_cast<uint32_t>(m_Sound.PhraseMs());
  if (m_Sound.Has3DBuffer(PhraseBuffer)) m_Sound.SetPosition(PhraseBuffer, m_fVoiceX, m_fVoiceY, m_fVoiceZ);
  m_nVoiceSlot = PhraseBuffer;
  PlaySound(PhraseBuffer, 0, 0);
  SetSoundVolume(PhraseBuffer, g_nSoundVol[2]);
  g_SoundVolume.m_nSlotVolume[PhraseBuffer] = g_nSoundVol[2];
}

void CVoiceAnnouncement::Wait(Waiting w) {
  if (m_arWaiting.size() >= kMaxWaiting) {
    // A short queue: the least urgent and oldest goes first; a lesson sentence never.
    auto least = std::min_element(m_arWaiting.begin(), m_arWaiting.end(),
                                  [](const Waiting& a, const Waiting& b) { return a.nKind < b.nKind; });
    if (w.nKind < least->nKind) return;
    m_arWaiting.erase(least);
  }
  // Behind everything of its own kind or a more urgent one.
  auto at = std::find_if(m_arWaiting.begin(), m_arWaiting.end(), [&](const Waiting& x) { return x.nKind < w.nKind; });
  m_arWaiting.insert(at, std::move(w));
}

void CVoiceAnnouncement::PumpWaiting() {
  while (!m_arWaiting.empty() && !PhraseSounding() && !g_AquesTalkDll.IsSpeaking()) {
    Waiting w = std::move(m_arWaiting.front());
    m_arWaiting.pop_front();
    // A remark about the standings that waited is no longer sure to be true.
    if (!w.bLine && w.nKind == kStatus && plat::GetTickCount() - w.dwQueued > 2000) continue;
    if (w.bLine) {
      StartLine(w.strLine);
    } else if (w.bRebuild) {
      m_Sound.ClearPhraseBuffer();
      for (unsigned key : w.clips) m_Sound.AppendClip(static_cast<int>(key), 1);
      if (!m_Sound.PhraseClips().empty()) StartPhrase(m_Sound.PhraseClips(), w.nKind);
    } else if (m_Sound.RestorePhrase(w.pcm, w.clips, w.clipEnds) == S_OK) {
      StartPhrase(w.clips, w.nKind, w.strSpoken);
    }
  }
}

std::vector<unsigned> CVoiceAnnouncement::UnheardRest() const {
  const int heard = static_cast<int>(plat::GetTickCount() - m_dwPhraseStart);
  const std::vector<unsigned>& clips = m_Sounding.clips;
  const std::vector<int>& ends = m_Sounding.clipEnds;
  // Without the clips' ends (a phrase kept by an older path) the whole phrase goes again.
  size_t from = 0;
  if (ends.size() == clips.size())
    while (from < clips.size() && ends[from] <= heard) ++from;
  std::vector<unsigned> rest;
  for (size_t i = from; i < clips.size(); ++i) {
    unsigned key = clips[i];
    auto e = std::find_if(m_arVoice.begin(), m_arVoice.end(),
                          [key](const auto& v) { return v->nSerial == static_cast<int>(key); });
    // A place (現在2位。) is said as it is when it is heard, not as it was.
    if (e != m_arVoice.end() && m_nPlayerPlace > 0 && ((*e)->NO == 55 || (*e)->NO == 18))
      if (const VoiceEntry* now = PickEntry((*e)->NO, m_nPlayerPlace)) key = static_cast<unsigned>(now->nSerial);
    rest.push_back(key);
  }
  return rest;
}

void CVoiceAnnouncement::StartLine(const std::string& kana) {
  m_strLine = kana;
  g_AquesTalkDll.Speak(kana);
}

void CVoiceAnnouncement::SpeakLine(const std::string& kana, const std::string& tag) {
  if (VoiceBusy()) {
    if (!tag.empty())
      for (Waiting& w : m_arWaiting)
        if (w.bLine && w.strTag == tag) {
          w.strLine = kana;
          return;
        }
    Waiting w;
    w.bLine = true;
    w.strLine = kana;
    w.strTag = tag;
    w.dwQueued = plat::GetTickCount();
    Wait(std::move(w));
    return;
  }
  StartLine(kana);
}

void CVoiceAnnouncement::UpdateVoicePosition() {
  // Comes before the early return, so the queue advances even without a voice slot or 3D buffer.
  PumpWaiting();
  if (m_nVoiceSlot < 0 || !m_Sound.Has3DBuffer(m_nVoiceSlot)) return;
  m_Sound.SetPosition(m_nVoiceSlot, m_fVoiceX, m_fVoiceY, m_fVoiceZ);
}

void CVoiceAnnouncement::StopAllVoices(bool all) {
  if (!m_Sound.m_bMidi) {
    // A comment that comes while a lesson sentence sounds waits for it instead (PlayPhrase).
    if (all || !(m_nSoundingKind == kLesson && PhraseSounding())) StopSound(PhraseBuffer);
    if (m_Sound.m_nDevice == 0)
      for (int slot = 1; slot <= 99; ++slot) StopSound(slot);
  }
  m_bPlaying = 0;
}

// Appends one clip per non-zero digit, under its full value: 3050 says items 3000 and 50 of
// category 2. Zero and negative values add no clip, but their digits are still returned as text.
std::string CVoiceAnnouncement::SayNumber(int v) {
  if (v > 0) {
    const int places[5][2] = {{10000, v < 100000 ? (v / 10000) % 10 : 0},
                              {1000, (v / 1000) % 10},
                              {100, (v / 100) % 10},
                              {10, (v / 10) % 10},
                              {1, v % 10}};
    for (const auto& p : places)
      if (p[1] != 0) SayPart(p[0] * p[1], 2, 1);
  }
  return std::to_string(v);
}

std::string CVoiceAnnouncement::SayThousandths(int v) {
  std::string text;
  // Whole tenths below one have their own clips: 300 says item 3 of category 53, whereas 250 is
  // read as a number followed by item 1 of category 50.
  if (v < 1000 && v >= 100 && v % 100 == 0) return SayPart(v / 100, 53, 1);
  if (v < 1000) {
    text = SayNumber(v);
    return text + SayPart(1, 50, 1);
  }
  text = SayNumber(v / 1000);
  // Digits past the first decimal are cut, not rounded: 2590 is said as 2, item 5 of category 50,
  // 5, then item 2; 2040 as just 2 and item 2.
  const int tenths = (v % 1000) / 100;
  if (tenths != 0) {
    text += SayPart(5, 50, 1);
    text += SayNumber(tenths);
  }
  return text + SayPart(2, 50, 1);
}

std::string CVoiceAnnouncement::SayMinSec(int ms) {
  std::string text;
  const int m = ms / 60000;
  if (m > 0) text += SayPart(m, 51, 1);
  // Seconds left after the minutes: 83456 ms gives m = 1 and s = 83 - 60 = 23. A zero part is left
  // out, so anything under one second returns empty text.
  const int s = ms / 1000 - 60 * m;
  if (s > 0) text += SayPart(s, 52, 1);
  return text;
}

// The range check comes first and guards the array of ten; other numbers count as unnamed.
bool CVoiceAnnouncement::IsNamedCar(int number) const { return number >= 1 && number <= 10 && m_bNamedCar[number - 1]; }

std::string CVoiceAnnouncement::SayCarName(int number, int append) {
  return SayPart(number, IsNamedCar(number) ? 320 : 3, append);
}
