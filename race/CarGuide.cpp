// The lane guide beep and the choice of the road piece it refers to.
#include "race/CarGuide.h"

#include <cstdlib>

#include "platform/clock.h"
#include "race/CarMaterial.h"

int g_nGuideLastLane = 0;
uint32_t g_dwGuideLastTick = 0;

CCarGuide::CCarGuide() { m_vPos.y = 2.0f; }

CCarGuide::~CCarGuide() = default;

void CCarGuide::LoadSound(const std::string& file, unsigned value) { AddSound(0, file, value); }

int CCarGuide::Guide(const plat::Vec3& target, const plat::Vec3& carPos, const CMaterial& piece, float& out) {
  return GuideAt(target, carPos, piece, out, plat::GetTickCount());
}

int CCarGuide::GuideAt(const plat::Vec3& target, const plat::Vec3& carPos, const CMaterial& piece, float& out,
                       uint32_t now) {
  const int lane = piece.GetNearLane(carPos, target, out);
  // The further off the centre, the sooner the same lane beeps again.
  const uint32_t wait = static_cast<uint32_t>((3 - std::abs(lane)) * 300);
  if (lane == g_nGuideLastLane && now - g_dwGuideLastTick < wait) return m_bReverse ? lane : -lane;
  g_dwGuideLastTick = now;
  g_nGuideLastLane = lane;
  if (lane == 0) return 0;

  StopSound(0);
  int s = lane > 0 ? 3 : -3;
  if (!m_bReverse) s = -s;
  PlaySound(0, 0, 1);
  if (m_Sound.HasBuffer(0)) m_Sound.SetPan(0, s * 2333);
  return s;
}

int GuideTargetPiece(int nGuideMode, CCarMaterial& player, const std::vector<std::unique_ptr<RoadPiece>>& roadPieces) {
  const int N = static_cast<int>(roadPieces.size());
  if (N <= 0) return 0;
  const int n = static_cast<int>(player.m_arPiece.size());
  auto wrap = [n, N](int p) {
    if (p > n - 1) p -= n;
    if (p < 0) p = 0;
    // A lap list longer or shorter than the race's still gives an index of the race's list.
    while (p >= N) p -= N;
    return p;
  };
  const int piece = player.m_nPiece;
  if (nGuideMode == 3) {
    // The near piece when the road bends there, else the far one. Two and four pieces ahead
    // (as the middle and long modes aim): one piece gave a beep that only said where the car
    // already was, too late to steer for, and five ahead missed the bends in between.
    const int kNear = wrap(piece + 2), kFar = wrap(piece + 4);
    const plat::Vec3 ahead = player.GetAheadPos();
    float dist = 0;
    int laneNear = 0, laneFar = 0;
    if (roadPieces[kNear]) {
      CMaterial m;
      m.SetRoadPiece(*roadPieces[kNear]);
      laneNear = m.GetNearLane(player.m_vPos, ahead, dist);
    }
    if (roadPieces[kFar]) {
      CMaterial m;
      m.SetRoadPiece(*roadPieces[kFar]);
      laneFar = m.GetNearLane(player.m_vPos, ahead, dist);
    }
    return laneNear != 0 && laneNear != laneFar ? kNear : kFar;
  }
  const int offset = 4 * nGuideMode < N ? 2 * nGuideMode : N / 4;
  return wrap(piece + offset);
}
