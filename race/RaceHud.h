// The heads-up display over the race picture: the start signal, the minimap with one icon per
// car, and the speedometer, laid out for 1280 x 1024 and scaled to the picture.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/Material.h"
#include "race/CarMaterial.h"
#include "race/RoadPiece.h"

// Where the course lies on the minimap: its x and z range, each at least 2000 wide, so a
// short course is not blown up to fill the map.
struct MiniMapRange {
  int nMinX = -1000, nMaxX = 1000, nMinZ = -1000, nMaxZ = 1000;
  // The range of the road pieces' corners; the default range when there are none.
  static MiniMapRange Of(const std::vector<std::unique_ptr<RoadPiece>>& road);
  // The larger of the two spans: both axes share one scale.
  int Span() const { return std::max(nMaxX - nMinX, nMaxZ - nMinZ); }
  // The picture pixel (of 100 x 100) a world point falls in: x to the right, the far end of
  // the course (largest z) on the top row. The picture and the icons both use it.
  struct Pixel { int x = 0, row = 0; };
  Pixel PixelOf(float x, float z) const;
};

class CRaceHud {
 public:
  // The size against the 1280 x 1024 it was laid out for (the smaller of the two ratios), and
  // the picture's width, from the back buffer or else the window.
  void Layout();
  float Scale() const { return m_fScale; }
  int Width() const { return m_nWidth; }

  // The loading's steps: the speedometer and the car icons; the start signals with their
  // sounds; the minimap picture from the folder MakeMiniMap wrote it to.
  void LoadMeters();
  void LoadSignals(void* window);
  // The signals' pictures (four of 512 x 512) are shown only while the countdown runs: they
  // are let go once the race is under way, and loaded again (those not held) before another
  // countdown. Their tones stay.
  void LoadSignalPictures();
  void ReleaseSignalPictures();
  int SignalPicturesHeld() const;
  void LoadMiniMap(const std::string& folder);

  // The 30,054 bytes of the minimap bitmap for the road pieces; takes their range.
  std::vector<uint8_t> MiniMapBitmap(const std::vector<std::unique_ptr<RoadPiece>>& road);
  const MiniMapRange& Range() const { return m_Range; }
  // Where a world point lands on the window's minimap, in back-buffer pixels.
  plat::Vec3 MiniMapPoint(const plat::Vec3& world) const;

  // Inside the sprite pass: the signal of the countdown step (1..4; none otherwise).
  void DrawSignal(int step);
  void DrawMiniMap(const CarList& cars);
  void DrawSpeedMeter(double speed);
  // The needle angle of the speedometer for a speed.
  static float NeedleAngle(double speed);

  // The signal board of a countdown step (0..3), which also plays its tone.
  CMaterial& Signal(int i) { return m_SignalBoard[i]; }
  CMaterial& MiniMapBoard() { return m_MiniMap; }

 private:
  float m_fScale = 1.0f;
  int m_nWidth = 1280;
  MiniMapRange m_Range;
  CMaterial m_SpeedMeter, m_SpeedNeedle, m_MiniMap;
  CMaterial m_CarIcon[10];
  CMaterial m_SignalBoard[5];
};
