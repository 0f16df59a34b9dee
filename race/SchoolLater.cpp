// The driving school's calls into the commentary and the item boxes. Until the race has its
// announcer and its item box list, the lesson speaks the voice list's sentences through the
// synthesiser and keeps its boxes in a list of its own; each is one function here, so pointing
// the school at those parts means changing only this file.
#include <memory>

#include "race/ZuvRaceGameSchool.h"
#include "screens/ZuvRaceHelp.h"
#include "sound/AquesTalk.h"

namespace {

// The voice list, read once from the program folder.
const CHelpVoiceList& LessonVoiceList() {
  static CHelpVoiceList list;
  list.LoadVoiceList();
  return list;
}

}  // namespace

std::string CZuvRaceGameSchool::SayLessonLines(const std::vector<std::pair<int, int>>& lines) {
  std::string text, reading;
  for (const auto& [phase, step] : lines) {
    const VoiceEntry* e = LessonVoiceList().PickEntry(200 + phase, step);
    if (!e) continue;
    text += e->TEXT;
    if (!reading.empty()) reading += "、";
    reading += e->KANA.empty() ? e->TEXT : e->KANA;
  }
  if (!reading.empty()) g_AquesTalkDll.Speak(reading);
  return text;
}

void CZuvRaceGameSchool::SetLessonObject(int kind) {
  if (m_arLessonBox.empty()) {
    LessonBox box;
    box.vPos = LanePoint(3, 0);
    box.nPiece = 3;
    box.bTaken = 0;
    box.nKind = kind;
    m_arLessonBox.push_back(box);
  } else {
    m_arLessonBox.front().nKind = kind;
  }
}

void CZuvRaceGameSchool::ClearLessonObjects() { m_arLessonBox.clear(); }

int CZuvRaceGameSchool::LessonBoxCount() const { return static_cast<int>(m_arLessonBox.size()); }

const CZuvRaceGameSchool::LessonBox* CZuvRaceGameSchool::LessonBoxAt(int i) const {
  if (i < 0 || i >= LessonBoxCount()) return nullptr;
  return &m_arLessonBox[static_cast<size_t>(i)];
}
