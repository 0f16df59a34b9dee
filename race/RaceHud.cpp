// The heads-up display: its layout, loading, the minimap picture and the sprite-pass drawing.
#include "race/RaceHud.h"

#include <cmath>
#include <cstdio>

#include "display/ZuvDirectX.h"
#include "platform/window.h"
#include "race/CourseFile.h"
#include "sound/SoundVolume.h"

using namespace plat::gfx;

namespace {

// Fits the race display to the picture size, loads its pictures and signal sounds, builds the
// course's minimap bitmap in memory and draws it all through one sprite helper. Layout comes
// first, since the drawing reads the scale it sets, and the speedometer its width too.
// MiniMapBitmap also stores the course range, and MiniMapPoint reads that range to place the car
// icons, so the bitmap must be built from the same road before the icons can sit on its line. A
// board without a picture is skipped when drawn.
constexpr Color kWhite = 0xFFFFFFFF;
constexpr uint32_t kRedKey = 0xFFFF0000;

constexpr int kMapSize = 100;
constexpr int kMapHeader = 54;
// 54 + 30,000 bytes. A row takes 300 bytes, already a multiple of four, so the bitmap needs no row
// padding; a size that breaks this would.
constexpr int kMapFileSize = kMapHeader + kMapSize * kMapSize * 3;

// The minimap picture is 100 pixels for the span, stretched into its texture and drawn at
// 1.5 times from (10, 10) on a full-size picture; the icons go through the same mapping so
// they sit on the line.
constexpr float kMapScale = 1.5f, kMapLeft = 10.0f, kMapTop = 10.0f;

std::string Numbered(const char* fmt, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

void DrawBoard(CMaterial& board, const Rect* src, const plat::Vec3* centre, const plat::Matrix& m) {
  if (!g_pD3DSprite || !board.m_pBoardTexture) return;
  g_pD3DSprite->SetTransform(m);
  g_pD3DSprite->Draw(board.m_pBoardTexture.get(), src, centre, nullptr, kWhite);
}

// A span below 2000 is widened to 2000 around its middle.
void Widen(int& lo, int& hi) {
  if (hi - lo >= 2000) return;
  // For example 0..500 has its middle at 250 and becomes -750..1250.
  const int mid = lo + (hi - lo) / 2;
  lo = mid - 1000;
  hi = mid + 1000;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

MiniMapRange MiniMapRange::Of(const std::vector<std::unique_ptr<RoadPiece>>& road) {
  MiniMapRange r;
  if (road.empty()) return r;
  const VertexSlot& v0 = road.front()->vtx[0];
  // Seeded from a real corner, not the default range, so a course far from the origin does not
  // stretch back to it.
  r.nMinX = r.nMaxX = TruncToInt(v0.x);
  r.nMinZ = r.nMaxZ = TruncToInt(v0.z);
  for (const auto& p : road)
    for (int k = 0; k < 4; ++k) {
      r.nMinX = std::min(r.nMinX, TruncToInt(p->vtx[k].x));
      r.nMaxX = std::max(r.nMaxX, TruncToInt(p->vtx[k].x));
      r.nMinZ = std::min(r.nMinZ, TruncToInt(p->vtx[k].z));
      r.nMaxZ = std::max(r.nMaxZ, TruncToInt(p->vtx[k].z));
    }
  // Each axis is widened by itself, so the span PixelOf divides by is at least 2000.
  Widen(r.nMinZ, r.nMaxZ);
  Widen(r.nMinX, r.nMaxX);
  return r;
}

MiniMapRange::Pixel MiniMapRange::PixelOf(float x, float z) const {
  const double E = Span();
  // In the default range (span 2000) x = 0, z = 500 gives column 50, row 25. Floor keeps a point
  // just left of the range at -1 instead of folding it into column 0. A point on the far edge of
  // the longer axis gives 100, one past the picture, which plot clips.
  return {static_cast<int>(std::floor((x - nMinX) * 100.0 / E)), static_cast<int>(std::floor((nMaxZ - z) * 100.0 / E))};
}

void CRaceHud::Layout() {
  plat::Size size = plat::WindowSize();
  if (const Device* dev = g_pD3DDevice.get(); dev && dev->BackBufferWidth() > 0 && dev->BackBufferHeight() > 0)
    size = plat::Size{dev->BackBufferWidth(), dev->BackBufferHeight()};
  // Without a usable size the earlier scale and width stay.
  if (size.cx <= 0 || size.cy <= 0) return;
  m_nWidth = size.cx;
  // 1920 x 1080 gives min(1.5, 1.055), so the height decides.
  m_fScale = std::min(static_cast<float>(size.cx) / 1280.0f, static_cast<float>(size.cy) / 1024.0f);
}

void CRaceHud::LoadMeters() {
  m_SpeedMeter.LoadBoard("image", "meter.png", kRedKey);
  m_SpeedNeedle.LoadBoard("image", "meterhari.png", kRedKey);
  for (int i = 0; i < 8; ++i) m_CarIcon[i].LoadBoard("image", Numbered("car%d.bmp", i + 1), kRedKey);
}

void CRaceHud::LoadSignals(void* window) {
  // LoadSignalPictures skips boards that hold a picture, so they are emptied first to force a
  // fresh load.
  ReleaseSignalPictures();
  LoadSignalPictures();
  for (int i = 0; i < 4; ++i) {
    CMaterial& board = m_SignalBoard[i];
    board.InitSound(window, "");
    board.AddSound(0, i < 3 ? "sound\\signal1.zwv" : "sound\\signal2.zwv", 0);
    board.m_bFixedVolume = 1;
    board.m_nFixedVolume = g_nSoundVol[1];
  }
}

void CRaceHud::LoadSignalPictures() {
  for (int i = 0; i < 4; ++i)
    if (!m_SignalBoard[i].m_pBoardTexture) m_SignalBoard[i].LoadBoard("image", Numbered("signal%d.png", i), kRedKey);
}

void CRaceHud::ReleaseSignalPictures() {
  for (CMaterial& board : m_SignalBoard) board.m_pBoardTexture.reset();
}

int CRaceHud::SignalPicturesHeld() const {
  int n = 0;
  for (const CMaterial& board : m_SignalBoard) n += board.m_pBoardTexture != nullptr;
  return n;
}

void CRaceHud::LoadMiniMap(const std::string& folder) { m_MiniMap.LoadBoard(folder, "map.bmp", kRedKey); }

std::vector<uint8_t> CRaceHud::MiniMapBitmap(const std::vector<std::unique_ptr<RoadPiece>>& road) {
  std::vector<uint8_t> file(kMapFileSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, kMapFileSize);
  Put32(file, 10, kMapHeader);
  Put32(file, 14, 40);
  Put32(file, 18, kMapSize);
  // A positive height means the rows are stored bottom first, which plot's index relies on.
  Put32(file, 22, kMapSize);
  Put16(file, 26, 1);
  Put16(file, 28, 24);
  // Red background: the colour key makes it transparent.
  for (size_t i = kMapHeader; i + 2 < file.size(); i += 3) {
    // Bytes go blue, green, red, so this is the red of kRedKey.
    file[i] = 0;
    file[i + 1] = 0;
    file[i + 2] = 255;
  }
  // An empty road returns plain background and leaves the stored range as it was.
  if (road.empty()) return file;
  m_Range = MiniMapRange::Of(road);

  // Row r counts downward from the top; the file stores the bottom row first.
  auto plot = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= kMapSize || py >= kMapSize) continue;
        // The top left pixel (0, 0) lands at 54 + 99 * 100 * 3 = 29754.
        const size_t at = kMapHeader + static_cast<size_t>((kMapSize - 1 - py) * kMapSize + px) * 3;
        file[at] = 220;
        file[at + 1] = 0;
        file[at + 2] = 0;
      }
  };
  // Bresenham's line in whole numbers, both ends included; dy is kept negative. From (0, 0) to (2,
  // 1) it plots (0, 0), (1, 1), (2, 1).
  auto line = [&](int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      plot(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      // Taken once before either step, so both tests see the same error and a diagonal move is
      // possible.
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
  MiniMapRange::Pixel last;
  for (size_t i = 0; i < road.size(); ++i) {
    piece.SetRoadPiece(*road[i]);
    const plat::Vec3 c = piece.GetLanePos(0);
    const MiniMapRange::Pixel at = m_Range.PixelOf(c.x, c.z);
    // The first piece has no predecessor and gets only a dot. The last is not joined back to the
    // first.
    if (i == 0) plot(at.x, at.row);
    else line(last.x, last.row, at.x, at.row);
    last = at;
  }
  return file;
}

plat::Vec3 CRaceHud::MiniMapPoint(const plat::Vec3& world) const {
  const float k = m_fScale, left = kMapLeft * k, top = kMapTop * k;
  if (m_Range.Span() <= 0) return {left, top, 0};
  const Texture* t = m_MiniMap.m_pBoardTexture.get();
  // The texture may be larger than the picture loaded into it: 100 pixels in a 128 wide texture
  // give 1.28, and column 50 then lands at 10 + 1.5 * 1.28 * 50.5 = 106.96 at full size.
  const float sx = t && t->SourceWidth() > 0 ? static_cast<float>(t->Width()) / t->SourceWidth() : 1.3f;
  const float sy = t && t->SourceHeight() > 0 ? static_cast<float>(t->Height()) / t->SourceHeight() : 1.3f;
  // The icon goes to the middle of the picture pixel the line was plotted through.
  const MiniMapRange::Pixel at = m_Range.PixelOf(world.x, world.z);
  const float px = static_cast<float>(at.x) + 0.5f, py = static_cast<float>(at.row) + 0.5f;
  return {left + kMapScale * k * sx * px, top + kMapScale * k * sy * py, 0};
}

void CRaceHud::DrawSignal(int step) {
  if (step < 1 || step > 4) return;
  const Rect src{0, 0, 500, 300};
  // The negative centre pushes the picture right and down: at full size its corner is at (300,
  // 150).
  const plat::Vec3 centre{-200, -100, 0};
  const float k = 1.5f * m_fScale;
  DrawBoard(m_SignalBoard[step - 1], &src, &centre, plat::Scaling(k, k, 1.0f));
}

void CRaceHud::DrawMiniMap(const CarList& cars) {
  const Rect src{0, 0, 130, 130};
  const float k = m_fScale;
  DrawBoard(m_MiniMap, &src, nullptr,
            plat::Scaling(kMapScale * k, kMapScale * k, 1.0f) * plat::Translation(kMapLeft * k, kMapTop * k, 0));
  // Backwards, so the first car's icon is drawn last and lies on top.
  for (int i = static_cast<int>(cars.size()) - 1; i >= 0; --i) {
    const CCarMaterial& car = *cars[static_cast<size_t>(i)];
    if (car.m_bHide || i >= 10) continue;
    const Texture* icon = m_CarIcon[i].m_pBoardTexture.get();
    if (!icon) continue;
    // Centred on the car's point of the line.
    const plat::Vec3 centre{icon->Width() / 2.0f, icon->Height() / 2.0f, 0};
    const plat::Vec3 at = MiniMapPoint(car.m_vPos);
    // Whole pixels, and no scaling: icons keep their own size whatever the picture's.
    DrawBoard(m_CarIcon[i], nullptr, &centre, plat::Translation(std::round(at.x), std::round(at.y), 0));
  }
}

float CRaceHud::NeedleAngle(double speed) {
  float s = static_cast<float>(speed * 0.3);
  if (s < 0) s = 0;
  // Radians: rest is at -1.885 (-108 degrees), and each unit of speed adds 0.12, so speed 10 gives
  // -0.685. Negative speeds stay at rest.
  return s / 2.5f - 1.2566371f - 0.62831855f;
}

void CRaceHud::DrawSpeedMeter(double speed) {
  // 320 from the right edge on a full-size picture, as the text lines leave it room.
  const float k = m_fScale, dialX = static_cast<float>(m_nWidth) - 320.0f * k, dialY = 90.0f * k;
  const Rect dial{0, 0, 500, 300};
  const plat::Vec3 dialCentre{250, 150, 0};
  DrawBoard(m_SpeedMeter, &dial, &dialCentre,
            plat::Scaling(0.6f * k, 0.6f * k, 1.0f) * plat::Translation(dialX, dialY, 0));
  const Rect needle{0, 0, 64, 294};
  const plat::Vec3 foot{32, 294, 0};
  // The needle turns about the middle of its bottom edge. Scale and rotation must precede the
  // translation, or it would swing around the screen's corner instead of its pivot on the dial.
  DrawBoard(m_SpeedNeedle, &needle, &foot,
            plat::Scaling(0.6f * k, 0.6f * k, 1.0f) * plat::RotationZ(NeedleAngle(speed)) *
                plat::Translation(dialX + 14.5f * k, dialY + 49.5f * k, 0));
}
