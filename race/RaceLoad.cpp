// Loading a race: the course and its road, the course objects, the cars, the heads-up display,
// the signals, the guide and the sounds, in one fixed order; and writing the minimap picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/ZuvDirectX.h"
#include "platform/files.h"
#include "platform/window.h"
#include "race/CarParam.h"
#include "race/CourseLog.h"
#include "race/ZuvRaceGame.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"

namespace {

std::string Numbered(const char* fmt, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

void FixVolume(CMaterial& m) {
  m.m_bFixedVolume = 1;
  m.m_nFixedVolume = g_nSoundVol[1];
}

CMaterial* WantBoard(std::vector<std::unique_ptr<CMaterial>>& boards, std::vector<bool>& read, int kind,
                     const char* picture) {
  if (kind < 0 || kind >= static_cast<int>(boards.size()) || !boards[static_cast<size_t>(kind)]) return nullptr;
  CMaterial& board = *boards[static_cast<size_t>(kind)];
  if (read.size() < boards.size()) read.resize(boards.size(), false);
  if (!read[static_cast<size_t>(kind)]) {
    read[static_cast<size_t>(kind)] = true;
    board.LoadTexture("image", Numbered(picture, kind + 1));
  }
  return &board;
}

}  // namespace

CMaterial* RaceScenery::WantRoadBoard(int kind) {
  return WantBoard(m_arRoadBoard, m_arRoadBoardRead, kind, "road%03d.png");
}
CMaterial* RaceScenery::WantWallBoard(int kind) {
  return WantBoard(m_arWallBoard, m_arWallBoardRead, kind, "wall%03d.png");
}

void CZuvRaceGame::LoadRace() {
  // Message panel and text lines.
  SetupMessageArea();
  // The text lines are laid out for 1280 x 1024 and scaled to the window, so a smaller one
  // keeps them clear of the speedometer and the message panel.
  m_Hud.Layout();
  const float s = m_Hud.Scale();
  const int size = std::max(12, static_cast<int>(std::lround(50 * s)));
  m_MsgLine[0].m_nSize = size;
  m_MsgLine[0].m_fScale = 1.0f;
  m_MsgLine[0].m_bOutline = 1;
  m_MsgLine[0].CreateFont();
  m_MsgLine[0].m_nX = static_cast<int>(150 * s);
  m_MsgLine[0].m_nY = static_cast<int>(25 * s);
  // Below the speedometer (which reaches y 180 over x 810 to 1110 at full size, where the time
  // column of a result line falls) and above the message panel, as far apart as both allow.
  const int top = static_cast<int>(190 * s);
  const int room = (m_MessagePanel.m_rcPanel.top - top) / 10;
  const int step = std::max(size + 2, std::min(static_cast<int>(60 * s), room));
  for (int i = 3; i <= 12; ++i) {
    m_MsgLine[i].m_nSize = size;
    m_MsgLine[i].m_bOutline = 1;
    m_MsgLine[i].CreateFont();
    m_MsgLine[i].m_nX = static_cast<int>(200 * s);
    m_MsgLine[i].m_nY = top + step * (i - 3);
  }
  // Road and wall boards, by surface and wall kind; their pictures once the road is known.
  for (auto* boards : {&m_Scenery.m_arRoadBoard, &m_Scenery.m_arWallBoard})
    for (int i = 1; i <= 5; ++i) {
      boards->push_back(std::make_unique<CMaterial>());
      boards->back()->m_bHide = m_bObjectHide;
    }
  m_Scenery.m_arRoadBoardRead.assign(5, false);
  m_Scenery.m_arWallBoardRead.assign(5, false);
  // Course, road, minimap.
  if (LoadCourse() && BuildRoad()) MakeMiniMap();
  for (const auto& piece : m_arRoadPiece) m_Scenery.WantRoadBoard(std::clamp(piece->nCornerValue[0], 0, 4));
  for (const auto& wall : m_arWall) m_Scenery.WantWallBoard(std::clamp(wall->nKind, 0, 4));
  // Course objects.
  if (m_nRace == 3) PlaceSigns();
  PlaceTrees();
  LoadWeapons();
  if (m_bItems || m_bLesson) PlaceItemBoxes();
  SetObjectPos();
  // Cars.
  SetupCars();
  // Start pole at the start point (the second course point when none is marked).
  m_Scenery.m_StartPole.LoadMesh("material", "StartPoul.x", "");
  const CoursePoint* start = m_pStartMapPos;
  if (!start && m_arMapPoint.size() >= 2) start = m_arMapPoint[1].get();
  if (start) m_Scenery.m_StartPole.m_vPos = plat::Vec3{start->x, 0.0f, start->z};
  m_Scenery.m_StartPole.m_fHeading = StartGateHeading();
  // Speedometer and car icons.
  m_Hud.LoadMeters();
  // Start signals with their sounds.
  m_Hud.LoadSignals(m_hWnd);
  // Ground, one unit below the road.
  static const char* const kFieldVariant[4] = {"", "y", "g", "n"};
  m_Scenery.m_Field.LoadMesh("material", "Field.x", m_bNightMode ? "n" : kFieldVariant[((m_nCourse % 4) + 4) % 4]);
  m_Scenery.m_Field.m_vPos.y = -1.0f;
  // Guide beep: the guide itself on the stereo player, two more as sound sources.
  if (m_bGuideReverse == 1) m_Guide.m_bReverse = 1;
  m_Guide.m_Sound.m_nDevice = 1;
  for (CCarGuide* guide : {&m_Guide, &m_GuideSub[0], &m_GuideSub[1]}) {
    guide->LoadMesh("material", "Boul.x", "");
    guide->InitSound(m_hWnd, "");
    guide->LoadSound("sound\\Guide.zwv", 0);
    FixVolume(*guide);
  }
  // Commentary.
  LoadCommentary();
  // Minimap picture, written by MakeMiniMap.
  m_Hud.LoadMiniMap(m_strDataFolder + "\\temp");
  // Every car reads the race's road pieces.
  ShareRoadPieces();
  // The music player, the speech stopped, the surface sounds.
  m_BgmPlayer.InitSound(m_hWnd, "");
  g_AquesTalkDll.StopSpeech();
  LoadSurfaceSounds();
}

float CZuvRaceGame::StartGateHeading() const {
  // The gate's beam lies along its model's x axis: facing along the road it spans the road,
  // as the grid does, whichever way the course leaves the start.
  const int n = static_cast<int>(m_arRoadPiece.size());
  if (n < 2) return 0.0f;
  const int a = std::clamp(m_nStartPiece, 0, n - 1), b = a + 1 < n ? a + 1 : 0;
  CMaterial pieceA, pieceB;
  pieceA.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(a)]);
  pieceB.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(b)]);
  const plat::Vec3 pa = pieceA.GetLanePos(0), pb = pieceB.GetLanePos(0);
  if (pa.x == pb.x && pa.z == pb.z) return 0.0f;
  return std::atan2(pb.x - pa.x, pb.z - pa.z);
}

void CZuvRaceGame::ShareRoadPieces() {
  std::vector<RoadPiece*> pieces;
  pieces.reserve(m_arRoadPiece.size());
  for (auto& p : m_arRoadPiece) pieces.push_back(p.get());
  for (auto& car : m_arCar) car->m_arPiece = pieces;
}

void CZuvRaceGame::SetupMessageArea() {
  const plat::Size size = plat::WindowSize();
  const int bottom = size.cy;
  m_MessagePanel.m_rcPanel = plat::gfx::Rect{0, (bottom / 5) * 4 + 1, size.cx, bottom};
  m_MessagePanel.m_bWindowDC = 0;
  if (m_bNightMode) {
    m_MessagePanel.m_crText = 0xFFFFFF;
    m_MessagePanel.m_crBack = 0x000000;
  } else {
    m_MessagePanel.m_crText = 0x808000;
    m_MessagePanel.m_crBack = 0x80FFFF;
  }
  for (auto& c : m_MessagePanel.m_crLine) c = m_MessagePanel.m_crText;
  m_MessagePanel.m_pFont.reset();
  m_MessagePanel.m_pFont = plat::gfx::CreatePointFont(500, "ＭＳ ゴシック");
}

void CZuvRaceGame::LoadSurfaceSounds() {
  m_SurfaceSound.InitSound(m_hWnd, "");
  m_SurfaceSound.AddSound(2, m_strFolder + "\\sound\\ice.zwv", 0);
  m_SurfaceSound.AddSound(3, m_strFolder + "\\sound\\thunder.zwv", 0);
  m_SurfaceSound.AddSound(5, m_strFolder + "\\sound\\wind.zwv", 0);
  m_SurfaceSound.AddSound(4, m_strFolder + "\\sound\\wind.zwv", 0);
  FixVolume(m_SurfaceSound);
}

void CZuvRaceGame::SetupCars() {
  CarSetupInput in;
  in.nCourse = m_nCourse;
  in.nRace = m_nRace;
  in.nContinue = m_nContinue;
  std::copy(std::begin(m_nEquip), std::end(m_nEquip), std::begin(in.nEquip));
  in.bNetMatch = m_bNetMatch;
  in.nPlayerCar = m_nPlayerCar;
  in.nCarLevel = m_nCarLevel;
  in.nCourseMode = m_nCourseMode;
  std::copy(std::begin(m_nCarRole), std::end(m_nCarRole), std::begin(in.nCarRole));
  in.bTestRun = m_bTestRun;
  in.bEndurance = m_bEndurance;
  in.nMaxCars = m_nMaxCars;
  in.nLapOverride = m_nLapOverride;
  in.nLoopCount = m_nLoopCount;
  in.fSpeedBonus = m_fSpeedBonus;
  in.nStartPiece = m_nStartPiece;
  in.nGoalPiece = m_nGoalPiece;
  in.arJoinPiece = m_arJoinPiece;
  in.pRoadPiece = &m_arRoadPiece;
  in.hWnd = m_hWnd;
  in.bHide = m_bObjectHide;
  in.bMute = m_bObjectMute;
  in.nGameVolume = g_nSoundVol[1];
  in.bLoadModels = m_bLoadModels;
  CarSetupOutput out;
  // Without its start piece the course has no grid: the race stays without cars.
  if (!SetupRaceCars(in, out)) return;
  m_nCarCount = out.nCarCount;
  m_nLapCount = out.nLapCount;
  m_nPlayerCar = out.nPlayerCar;
  for (auto& car : out.arCar) m_arCar.push_back(std::move(car));
  if (out.bOwnNameSet)
    for (int i = 0; i < 8; ++i) m_Talk.m_Announcer.m_bNamedCar[i] = out.nOwnName[i];
  // The player's own car is "プレイヤー" in every race, not only where the rivals have names.
  if (!m_bNetMatch && m_nPlayerCar == 0) m_Talk.m_Announcer.m_bNamedCar[0] = 1;
}

void CZuvRaceGame::SetObjectPos() {
  const CoursePoint* start = m_pStartMapPos;
  const CoursePoint* goal = m_pGoalMapPos;
  char buf[128];
  std::snprintf(buf, sizeof buf, "SetObjectPos %2.1f -- %2.1f -- %d", start ? start->x : 0.0f,
                start ? start->z : 0.0f, static_cast<int>(m_arRoadPiece.size()));
  CourseLog(buf);
  for (size_t i = 0; i < m_arRoadPiece.size(); ++i) {
    const RoadPiece& piece = *m_arRoadPiece[i];
    if (start && IsOnRoadPiece(piece, start->x, start->z)) m_nStartPiece = static_cast<int>(i);
    if (goal && IsOnRoadPiece(piece, goal->x, goal->z)) m_nGoalPiece = static_cast<int>(i);
    for (auto& sign : m_Scenery.m_arSign) {
      if (IsOnRoadPiece(piece, sign->x, sign->z)) {
        sign->nPiece = static_cast<int>(i);
        break;
      }
    }
  }
  if (m_nGoalPiece == 0) m_nGoalPiece = static_cast<int>(m_arRoadPiece.size()) - 2;
  std::snprintf(buf, sizeof buf, "SetObjectPos %d %d", m_nStartPiece, m_nGoalPiece);
  CourseLog(buf);
}

void CZuvRaceGame::PlaceTrees() {
  auto model = std::make_unique<CMaterial>();
  model->m_bHide = m_bObjectHide;
  model->LoadMesh("material", "tree.x", "");
  model->m_vPos = plat::Vec3{0, 0, 0};
  m_Scenery.m_arTreeModel.push_back(std::move(model));
  const int n = static_cast<int>(m_arRoadPiece.size());
  CMaterial piece;
  for (int i = 0; i < n; ++i) {
    piece.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(i)]);
    for (int side : {-1, 1}) {
      const plat::Vec3 p = piece.GetLanePos(3 * side);
      const float x = static_cast<float>(TruncToInt(p.x)), z = static_cast<float>(TruncToInt(p.z));
      bool onRoad = false;
      // Where the road bends back close by, the tree would stand on it.
      for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 2) && !onRoad; ++j)
        onRoad = IsOnRoadPiece(*m_arRoadPiece[static_cast<size_t>(j)], x, z);
      if (onRoad) continue;
      auto tree = std::make_unique<RoadPiece>();
      tree->x = p.x;
      tree->y = 0;
      tree->z = p.z;
      tree->nPiece = i;
      (side < 0 ? m_Scenery.m_arTreeLeft : m_Scenery.m_arTreeRight).push_back(std::move(tree));
    }
  }
}

void CZuvRaceGame::PlaceSigns() {
  m_Scenery.m_SignModel.LoadMesh("material", "hyousiki2.x", "");
  m_Scenery.m_nSignShown = -1;
  for (const CoursePoint* tp : m_arTextPoint) {
    auto sign = std::make_unique<RoadPiece>();
    sign->x = tp->x;
    sign->y = tp->y;
    sign->z = tp->z;
    sign->nSignValue[0] = tp->nTextNo - 1;
    m_Scenery.m_arSign.push_back(std::move(sign));
  }
}

void CZuvRaceGame::MakeMiniMap() {
  std::vector<uint8_t> file = m_Hud.MiniMapBitmap(m_arRoadPiece);
  if (m_strDataFolder.empty()) return;
  // A file that cannot be written is not reported: the loading then shows what is there.
  plat::WriteFileAtomic(plat::ToNativePath(m_strDataFolder + "\\temp\\map.bmp"), file.data(), file.size());
}
