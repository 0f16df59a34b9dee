// What a race puts along its road to be seen: the road and wall boards by kind, the trees on
// both sides, the start pole, the signs with the one sign model, and the ground.
#pragma once
#include <memory>
#include <vector>

#include "display/Material.h"
#include "race/RoadPiece.h"

struct RaceScenery {
  std::vector<std::unique_ptr<CMaterial>> m_arRoadBoard;  // by surface kind 0..4
  std::vector<std::unique_ptr<CMaterial>> m_arWallBoard;  // by wall kind 0..4
  // A board's picture is read when its kind is first wanted: on loading for the kinds the
  // course has, and when drawn for one that comes later (the school changes its road's
  // surface). A course that never shows a kind does not hold its picture. Null for a kind
  // without a board.
  CMaterial* WantRoadBoard(int kind);
  CMaterial* WantWallBoard(int kind);
  std::vector<bool> m_arRoadBoardRead, m_arWallBoardRead;  // by kind: its picture was asked for
  std::vector<std::unique_ptr<CMaterial>> m_arTreeModel;
  std::vector<std::unique_ptr<RoadPiece>> m_arTreeLeft, m_arTreeRight;
  CMaterial m_StartPole;
  std::vector<std::unique_ptr<RoadPiece>> m_arSign;
  CMaterial m_SignModel;
  int m_nSignShown = -1;  // the sign whose text the sign model's textures hold
  CMaterial m_Field;
};
