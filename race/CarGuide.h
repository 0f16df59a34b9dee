// The lane guide: a short beep panned fully left or right that tells a player who cannot see the
// road on which side of the car's course the road centre lies; the further off, the faster it
// repeats; on the centre lane it is silent.
//
// How the race uses it:
//   loading:   m_Guide.m_bReverse = m_bGuideReverse; m_Guide.LoadSound(file, 0);
//   per frame (racing, player's m_nPiece >= 0):
//     int t = GuideTargetPiece(m_nGuideMode, player, m_arRoadPiece);
//     int side = 0;
//     if (!m_Guide.m_bOff) { CMaterial piece; piece.SetRoadPiece(*m_arRoadPiece[t]);
//       float out = 0; side = m_Guide.Guide(player.GetAheadPos(), player.m_vPos, piece, out); }
//     m_Guide.m_vPos = (x of lane 0 of piece t, 5.0, z of it);
//   player's finish: m_Guide.m_bOff = 1.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/Material.h"
#include "platform/math3d.h"
#include "race/RoadPiece.h"

class CCarMaterial;

// Shared by every guide object; they keep their values from one race to the next.
extern int g_nGuideLastLane;
extern uint32_t g_dwGuideLastTick;

class CCarGuide : public CMaterial {
 public:
  CCarGuide();  // stands at height 2.0
  ~CCarGuide() override;

  // Registers the guide sound under slot key 0.
  void LoadSound(const std::string& file, unsigned value);
  // Decides and sounds the beep for the line from carPos to target over the road piece (a
  // CMaterial holding the piece, SetRoadPiece). Returns the pan side: 0 silent/centre, else
  // the lane (sign per m_bReverse) while waiting, or +-3 when it beeped. out receives the
  // distance of the nearest lane's point from the line.
  int Guide(const plat::Vec3& target, const plat::Vec3& carPos, const CMaterial& piece, float& out);
  // As Guide, with the tick count given.
  int GuideAt(const plat::Vec3& target, const plat::Vec3& carPos, const CMaterial& piece, float& out,
              uint32_t now);

  int m_bOff = 0;      // 1 after the player's finish: the race no longer calls Guide
  int m_bReverse = 0;  // the side flag (setting "gaidance_road")
};

// The road piece the guide refers to, for the guide-distance mode (0 near, 1 middle, 2 long,
// 3 automatic) and the player's car (its m_nPiece >= 0, its lap length, position and
// GetAheadPos). The result is an index into roadPieces (N pieces, N > 0).
int GuideTargetPiece(int nGuideMode, CCarMaterial& player, const std::vector<std::unique_ptr<RoadPiece>>& roadPieces);
