// The driving school's calls into the commentary and the item boxes: the lesson's sentences are
// the race announcer's recorded clips; its boxes are the race's item boxes.
#include "race/ZuvRaceGameSchool.h"

// One phrase of the lesson's recorded sentences: a step that ends a phase says that phase's
// last sentence and the next one's first together, so neither cuts the other off.
std::string CZuvRaceGameSchool::SayLessonLines(const std::vector<std::pair<int, int>>& lines) {
  m_Talk.m_Announcer.m_Sound.ClearPhraseBuffer();
  std::string text;
  for (const auto& [phase, step] : lines) text += m_Talk.m_Announcer.SayPart(step, 200 + phase, 1);
  if (!text.empty()) m_Talk.m_Announcer.PlayPhrase(true);
  return text;
}

void CZuvRaceGameSchool::SetLessonObject(int kind) {
  // A box of the race's own list: drawn, sounding its approach and taken like any other.
  if (m_Weapons.m_arItemBox.empty()) {
    auto box = std::make_unique<CObjectMaterial>();
    box->m_bHide = m_bObjectHide;
    box->m_bMute = m_bObjectMute;
    box->m_vPos = LanePoint(3, 0);
    box->m_nPiece = 3;
    box->m_bOver = 0;
    box->m_bMoving = 0;
    box->m_nKind = kind;
    m_Weapons.m_arItemBox.push_back(std::move(box));
  } else {
    // A box put down anew: to be taken again.
    m_Weapons.m_arItemBox.front()->m_nKind = kind;
    m_Weapons.m_arItemBox.front()->m_bOver = 0;
  }
}

void CZuvRaceGameSchool::ClearLessonObjects() { m_Weapons.m_arItemBox.clear(); }
