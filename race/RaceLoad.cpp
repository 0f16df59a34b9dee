// Loading a race: the course and its road, the course objects, the cars, the heads-up display,
// the signals, the guide and the sounds, in one fixed order; and the minimap picture.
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

constexpr uint32_t kRedKey = 0xFFFF0000;

std::string Numbered(const char* fmt, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

void FixVolume(CMaterial& m) {
  m.m_bFixedVolume = 1;
  m.m_nFixedVolume = g_nSoundVol[1];
}

}  // namespace

void CZuvRaceGame::LoadRace() {
  // What the course mode switches on.
  m_bGimmicks = (m_nCourseMode == 1 || m_nCourseMode == 3) ? 1 : 0;
  m_bItems = (m_nCourseMode == 2 || m_nCourseMode == 3) ? 1 : 0;
  if (m_nCourseMode == 4) m_fSpeedBonus = 50.0f;
  // Message panel and text lines.
  SetupMessageArea();
  // The text lines are laid out for 1280 x 1024 and scaled to the window, so a smaller one
  // keeps them clear of the speedometer and the message panel.
  HudLayout();
  const float s = m_fHudScale;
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
  // Road and wall boards, by surface and wall kind.
  for (int i = 1; i <= 5; ++i) {
    auto board = std::make_unique<CMaterial>();
    board->m_bHide = m_bObjectHide;
    board->LoadTexture("image", Numbered("road%03d.png", i));
    m_arRoadBoard.push_back(std::move(board));
  }
  for (int i = 1; i <= 5; ++i) {
    auto board = std::make_unique<CMaterial>();
    board->m_bHide = m_bObjectHide;
    board->LoadTexture("image", Numbered("wall%03d.png", i));
    m_arWallBoard.push_back(std::move(board));
  }
  // Course, road, minimap.
  if (LoadCourse() && BuildRoad()) MakeMiniMap();
  // Course objects.
  if (m_nRace == 3) PlaceSigns();
  PlaceTrees();
  LoadWeapons();
  if (m_bItems || m_bLesson) PlaceItemBoxes();
  SetObjectPos();
  // Cars.
  SetupCars();
  // Start pole at the start point (the second course point when none is marked).
  m_StartPole.LoadMesh("material", "StartPoul.x", "");
  const CoursePoint* start = m_pStartMapPos;
  if (!start && m_arMapPoint.size() >= 2) start = m_arMapPoint[1].get();
  if (start) m_StartPole.m_vPos = plat::Vec3{start->x, 0.0f, start->z};
  m_StartPole.m_fHeading = StartGateHeading();
  // Speedometer and car icons.
  m_SpeedMeter.LoadBoard("image", "meter.png", kRedKey);
  m_SpeedNeedle.LoadBoard("image", "meterhari.png", kRedKey);
  for (int i = 0; i < 8; ++i) m_CarIcon[i].LoadBoard("image", Numbered("car%d.bmp", i + 1), kRedKey);
  // Start signals with their sounds.
  for (int i = 0; i < 4; ++i) {
    CMaterial& board = m_SignalBoard[i];
    board.LoadBoard("image", Numbered("signal%d.png", i), kRedKey);
    board.InitSound(m_hWnd, "");
    board.AddSound(0, i < 3 ? "sound\\signal1.zwv" : "sound\\signal2.zwv", 0);
    FixVolume(board);
  }
  // Ground, one unit below the road.
  static const char* const kFieldVariant[4] = {"", "y", "g", "n"};
  m_Field.LoadMesh("material", "Field.x", m_bNightMode ? "n" : kFieldVariant[((m_nCourse % 4) + 4) % 4]);
  m_Field.m_vPos.y = -1.0f;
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
  m_MiniMap.LoadBoard(m_strDataFolder + "\\temp", "map.bmp", kRedKey);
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

void CZuvRaceGame::HudLayout() {
  plat::Size size = plat::WindowSize();
  if (const plat::gfx::Device* dev = g_pD3DDevice.get(); dev && dev->BackBufferWidth() > 0 && dev->BackBufferHeight() > 0)
    size = plat::Size{dev->BackBufferWidth(), dev->BackBufferHeight()};
  if (size.cx <= 0 || size.cy <= 0) return;
  m_nHudWidth = size.cx;
  m_fHudScale = std::min(static_cast<float>(size.cx) / 1280.0f, static_cast<float>(size.cy) / 1024.0f);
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
    for (int i = 0; i < 8; ++i) m_Announcer.m_bNamedCar[i] = out.nOwnName[i];
  // The player's own car is "プレイヤー" in every race, not only where the rivals have names.
  if (!m_bNetMatch && m_nPlayerCar == 0) m_Announcer.m_bNamedCar[0] = 1;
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
    for (auto& sign : m_arSign) {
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
  m_arTreeModel.push_back(std::move(model));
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
      (side < 0 ? m_arTreeLeft : m_arTreeRight).push_back(std::move(tree));
    }
  }
}

void CZuvRaceGame::PlaceSigns() {
  m_SignModel.LoadMesh("material", "hyousiki2.x", "");
  m_nSignShown = -1;
  for (const CoursePoint* tp : m_arTextPoint) {
    auto sign = std::make_unique<RoadPiece>();
    sign->x = tp->x;
    sign->y = tp->y;
    sign->z = tp->z;
    sign->nSignValue[0] = tp->nTextNo - 1;
    m_arSign.push_back(std::move(sign));
  }
}

// ---- minimap

namespace {

constexpr int kMapSize = 100;
constexpr int kMapHeader = 54;
constexpr int kMapFileSize = kMapHeader + kMapSize * kMapSize * 3;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A span below 2000 is widened to 2000 around its middle.
void Widen(int& lo, int& hi) {
  if (hi - lo >= 2000) return;
  const int mid = lo + (hi - lo) / 2;
  lo = mid - 1000;
  hi = mid + 1000;
}

}  // namespace

std::vector<uint8_t> CZuvRaceGame::MiniMapBitmap() {
  std::vector<uint8_t> file(kMapFileSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, kMapFileSize);
  Put32(file, 10, kMapHeader);
  Put32(file, 14, 40);
  Put32(file, 18, kMapSize);
  Put32(file, 22, kMapSize);
  Put16(file, 26, 1);
  Put16(file, 28, 24);
  // Red background: the colour key makes it transparent.
  for (size_t i = kMapHeader; i + 2 < file.size(); i += 3) {
    file[i] = 0;
    file[i + 1] = 0;
    file[i + 2] = 255;
  }
  if (m_arRoadPiece.empty()) return file;

  const VertexSlot& v0 = m_arRoadPiece.front()->vtx[0];
  m_nMapMinX = m_nMapMaxX = TruncToInt(v0.x);
  m_nMapMinZ = m_nMapMaxZ = TruncToInt(v0.z);
  for (auto& p : m_arRoadPiece)
    for (int k = 0; k < 4; ++k) {
      m_nMapMinX = std::min(m_nMapMinX, TruncToInt(p->vtx[k].x));
      m_nMapMaxX = std::max(m_nMapMaxX, TruncToInt(p->vtx[k].x));
      m_nMapMinZ = std::min(m_nMapMinZ, TruncToInt(p->vtx[k].z));
      m_nMapMaxZ = std::max(m_nMapMaxZ, TruncToInt(p->vtx[k].z));
    }
  Widen(m_nMapMinZ, m_nMapMaxZ);
  Widen(m_nMapMinX, m_nMapMaxX);
  const double E = std::max(m_nMapMaxX - m_nMapMinX, m_nMapMaxZ - m_nMapMinZ);

  // Row r counts downward from the top; the file stores the bottom row first. The far end of
  // the course (largest z) is the top row, as seen from above with x to the right, so a right
  // bend on the road is a right bend on the map.
  auto plot = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= kMapSize || py >= kMapSize) continue;
        const size_t at = kMapHeader + static_cast<size_t>((kMapSize - 1 - py) * kMapSize + px) * 3;
        file[at] = 220;
        file[at + 1] = 0;
        file[at + 2] = 0;
      }
  };
  auto line = [&](int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      plot(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  };
  CMaterial piece;
  int lastX = 0, lastY = 0;
  for (size_t i = 0; i < m_arRoadPiece.size(); ++i) {
    piece.SetRoadPiece(*m_arRoadPiece[i]);
    const plat::Vec3 c = piece.GetLanePos(0);
    const int x = static_cast<int>((c.x - m_nMapMinX) * 100.0 / E);
    const int y = static_cast<int>((m_nMapMaxZ - c.z) * 100.0 / E);
    if (i == 0) plot(x, y);
    else line(lastX, lastY, x, y);
    lastX = x;
    lastY = y;
  }
  return file;
}

void CZuvRaceGame::MakeMiniMap() {
  std::vector<uint8_t> file = MiniMapBitmap();
  if (m_strDataFolder.empty()) return;
  // A file that cannot be written is not reported: the loading then shows what is there.
  plat::WriteFileAtomic(plat::ToNativePath(m_strDataFolder + "\\temp\\map.bmp"), file.data(), file.size());
}
