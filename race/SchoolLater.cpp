// The driving school's calls into the commentary and the item boxes: the lesson's sentences are
// the race announcer's recorded clips; its boxes are kept in a list of its own until the race's
// item boxes take them.
#include "race/ZuvRaceGameSchool.h"

// One phrase of the lesson's recorded sentences: a step that ends a phase says that phase's
// last sentence and the next one's first together, so neither cuts the other off.
std::string CZuvRaceGameSchool::SayLessonLines(const std::vector<std::pair<int, int>>& lines) {
  m_Announcer.StopAllVoices(true);
  m_Announcer.m_Sound.ClearPhraseBuffer();
  std::string text;
  for (const auto& [phase, step] : lines) text += m_Announcer.SayPart(step, 200 + phase, 1);
  if (!text.empty()) m_Announcer.PlayPhrase(true);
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
