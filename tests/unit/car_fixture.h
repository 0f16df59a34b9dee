// Shared by the car tests: straight roads of 10-unit pieces, cars standing on them, and the
// speed factor and random seed held fixed for each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/TarvelDlg.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "race/CarMaterial.h"

namespace cartest {

constexpr float kCx = 5000.0f;  // courses lie 5000 units out along x and z
constexpr float kPieceLen = 10.0f;

// A road piece 36 wide: first side at x - 18, second side at x + 18, from z0 to z0 + 10.
inline std::unique_ptr<RoadPiece> Piece(float cx, float z0, int surface = 0) {
  auto p = std::make_unique<RoadPiece>();
  const float z1 = z0 + kPieceLen;
  p->vtx[0] = {cx - 18, 0, z0, 0, 0};
  p->vtx[1] = {cx - 18, 0, z1, 0, 0};
  p->vtx[2] = {cx + 18, 0, z1, 0, 0};
  p->vtx[3] = {cx + 18, 0, z0, 0, 0};
  p->x = cx;
  p->z = z0 + kPieceLen / 2;
  p->fHeading = 1.5707963f;
  p->nCornerValue[0] = surface;
  return p;
}

// n pieces along +z from z = 5000.
inline std::vector<std::unique_ptr<RoadPiece>> StraightRoad(int n) {
  std::vector<std::unique_ptr<RoadPiece>> road;
  road.reserve(n);
  for (int i = 0; i < n; ++i) road.push_back(Piece(kCx, 5000.0f + kPieceLen * static_cast<float>(i)));
  return road;
}

// The car's own list of the pieces, exactly as long as the road.
inline void GivePieces(CCarMaterial& car, const std::vector<std::unique_ptr<RoadPiece>>& road) {
  car.m_arPiece.clear();
  car.m_arPiece.shrink_to_fit();
  car.m_arPiece.reserve(road.size());
  for (const auto& p : road) car.m_arPiece.push_back(p.get());
}

// The z at the middle of piece i of a straight road.
inline float PieceMidZ(int i) { return 5000.0f + kPieceLen * (static_cast<float>(i) + 0.5f); }

// A started car without jitter, heading along +z on the centre line of piece i.
inline void Place(CCarMaterial& car, int i, double speed = 1.0) {
  car.m_vPos = car.m_vPrevPos = plat::Vec3(kCx, 0, PieceMidZ(i));
  car.m_nPiece = i;
  car.m_Param.fJitter = 0;
  car.m_Param.fTopSpeed = 10;
  car.m_Param.fAccel = 1;
  car.m_Param.fSkidLoss = 0.5f;
  car.m_dSpeed = speed;
  car.m_nDriveState = kDriveRunning;
}

// Holds g_fSpeedFactor and the random seed for one test.
class CarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_fSpeedFactor;
    g_fSpeedFactor = 1.0f;
    plat::Srand(1);
  }
  void TearDown() override { g_fSpeedFactor = saved_; }
  // Moves virtual time on.
  static void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

 private:
  float saved_ = 1.0f;
};

}  // namespace cartest
