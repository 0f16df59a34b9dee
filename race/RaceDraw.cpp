// One frame of the race picture: text lines, the chase camera, the heads-up display (start
// signal, minimap, speedometer) and the message panel, then the ground, the cars, one sign and
// the road, trees and walls of a window of pieces around the player.
#include <algorithm>
#include <cmath>

#include "display/ZuvDirectX.h"
#include "race/ZuvRaceGame.h"

using namespace plat::gfx;

namespace {

constexpr Color kWhite = 0xFFFFFFFF;

int WrapOnce(int p, int n) {
  if (p > n - 1) return p - n;
  if (p < 0) return 0;
  return p;
}

void DrawBoard(CMaterial& board, const Rect* src, const plat::Vec3* centre, const plat::Matrix& m) {
  if (!g_pD3DSprite || !board.m_pBoardTexture) return;
  g_pD3DSprite->SetTransform(m);
  g_pD3DSprite->Draw(board.m_pBoardTexture.get(), src, centre, nullptr, kWhite);
}

void Widen(int& lo, int& hi) {
  if (hi - lo >= 2000) return;
  const int mid = lo + (hi - lo) / 2;
  lo = mid - 1000;
  hi = mid + 1000;
}

}  // namespace

void CZuvRaceGame::DrawRanges(int c, int n, PieceRange& first, PieceRange& second) {
  first = second = PieceRange{c - 20, c + 30};
  if (c < 20) {
    first = PieceRange{0, 40};
    second = PieceRange{n - 5, n};
  }
  if (c > n - 20) {
    first.nEnd = n;
    second = PieceRange{0, 40};
  }
  for (PieceRange* r : {&first, &second}) {
    r->nEnd = std::min(r->nEnd, n);
    r->nStart = std::max(r->nStart, 0);
    r->nEnd = std::max(r->nEnd, r->nStart);
  }
  if (second.nStart == first.nStart) second = PieceRange{0, 0};
}

float CZuvRaceGame::NeedleAngle(double speed) {
  float s = static_cast<float>(speed * 0.3);
  if (s < 0) s = 0;
  return s / 2.5f - 1.2566371f - 0.62831855f;
}

void CZuvRaceGame::Draw() {
  if (!m_bRunning) return;
  CCarMaterial* p = PlayerCar();
  if (!p) return;
  const bool finished = p->m_nFinishState == 3;
  // Text lines.
  m_MsgLine[0].Draw();
  if (finished)
    for (int i = 3; i <= 12; ++i) m_MsgLine[i].Draw();
  // Camera: behind the car while racing, circling it after the finish.
  p->SetCameraBehind(finished ? 1.0f : -1.0f);
  // Heads-up display, laid out from the picture's size.
  HudLayout();
  if (g_pD3DSprite) {
    g_pD3DSprite->Begin(0);
    DrawSignal(m_nCountdownStep);
    DrawMiniMap();
    DrawSpeedMeter();
    m_MessagePanel.DrawInOwnRect();
    g_pD3DSprite->End();
  }
  // Ground under the player, start pole, cars.
  m_Field.m_vPos.x = p->m_vPos.x;
  m_Field.m_vPos.z = p->m_vPos.z;
  m_Field.Draw();
  m_StartPole.Draw();
  for (auto& car : m_arCar) car->Draw();
  // Boards blend by their texture's alpha.
  if (Device* dev = g_pD3DDevice.get()) {
    dev->SetTransform(TransformType::World, plat::Matrix::Identity());
    dev->SetTextureStageState(0, TextureStageState::ColorOp, TOP_BLENDTEXTUREALPHA);
  }
  // The window of road around the player.
  const int n = static_cast<int>(m_arRoadPiece.size());
  if (n == 0) return;
  const int c = WrapOnce(p->m_nPiece, n);
  const int ahead = p->GetPieceAhead(0, 0);
  PieceRange first, second;
  DrawRanges(c, n, first, second);
  DrawObjects();
  DrawSign(c, ahead);
  DrawPieces(first.nStart, first.nEnd, ahead);
  if (second.nEnd > second.nStart) DrawPieces(second.nStart, second.nEnd, ahead);
}

void CZuvRaceGame::DrawSign(int c, int playerAhead) {
  for (size_t i = 0; i < m_arSign.size(); ++i) {
    const RoadPiece& sign = *m_arSign[i];
    if (sign.nPiece < playerAhead - 1 || sign.nPiece > c + 30) continue;
    const int t = sign.nSignValue[0];
    if (t >= 0 && t < static_cast<int>(m_arSignText.size()) && m_nSignShown != static_cast<int>(i)) {
      // The model's textures carry one sign's text: a new sign reloads them clean first.
      m_SignModel.ReleaseModel();
      m_SignModel.LoadMesh("material", "hyousiki2.x", "");
      m_SignModel.DrawTextToTextures(m_arSignText[static_cast<size_t>(t)], 150, 30, 30, kWhite);
      m_nSignShown = static_cast<int>(i);
    }
    m_SignModel.SetRoadPiece(sign);
    m_SignModel.Draw();
    return;
  }
}

void CZuvRaceGame::DrawPieces(int s, int e, int playerAhead) {
  const int n = static_cast<int>(m_arRoadPiece.size());
  for (int i = s; i < e && i < n; ++i) {
    const RoadPiece& piece = *m_arRoadPiece[static_cast<size_t>(i)];
    const int kind = std::clamp(piece.nCornerValue[0], 0, 4);
    if (kind >= static_cast<int>(m_arRoadBoard.size())) continue;
    CMaterial& board = *m_arRoadBoard[static_cast<size_t>(kind)];
    board.SetRoadPiece(piece);
    board.Draw();
  }
  if (!m_arTreeModel.empty() && m_arTreeModel.front()) {
    CMaterial& tree = *m_arTreeModel.front();
    const size_t both = std::min(m_arTreeLeft.size(), m_arTreeRight.size());
    for (int i = s; i < e; ++i) {
      if (static_cast<size_t>(i) >= both) break;
      const RoadPiece& right = *m_arTreeRight[static_cast<size_t>(i)];
      if (right.nPiece < playerAhead - 5 || right.nPiece > e) continue;
      tree.SetRoadPiece(right);
      tree.Draw();
      tree.SetRoadPiece(*m_arTreeLeft[static_cast<size_t>(i)]);
      tree.Draw();
    }
  }
  const int walls = static_cast<int>(m_arWall.size());
  for (int w = 2 * s; w < 2 * e && w < walls; ++w) {
    const WallPiece& wall = *m_arWall[static_cast<size_t>(w)];
    const int kind = std::clamp(wall.nKind, 0, 4);
    if (kind >= static_cast<int>(m_arWallBoard.size())) continue;
    CMaterial& board = *m_arWallBoard[static_cast<size_t>(kind)];
    std::copy(std::begin(wall.vtx), std::end(wall.vtx), std::begin(board.m_Quad));
    board.Draw();
  }
}

void CZuvRaceGame::DrawSignal(int step) {
  if (step < 1 || step > 4) return;
  const Rect src{0, 0, 500, 300};
  const plat::Vec3 centre{-200, -100, 0};
  const float k = 1.5f * m_fHudScale;
  DrawBoard(m_SignalBoard[step - 1], &src, &centre, plat::Scaling(k, k, 1.0f));
}

// The minimap picture is 100 pixels for the span E, stretched into its texture and drawn at
// 1.5 times from (10, 10) on a full-size picture; the icons go through the same mapping so
// they sit on the line.
constexpr float kMapScale = 1.5f, kMapLeft = 10.0f, kMapTop = 10.0f;

plat::Vec3 CZuvRaceGame::MiniMapPoint(const plat::Vec3& world) const {
  const float E = static_cast<float>(std::max(m_nMapMaxX - m_nMapMinX, m_nMapMaxZ - m_nMapMinZ));
  const float k = m_fHudScale, left = kMapLeft * k, top = kMapTop * k;
  if (E <= 0) return {left, top, 0};
  const Texture* t = m_MiniMap.m_pBoardTexture.get();
  const float sx = t && t->SourceWidth() > 0 ? static_cast<float>(t->Width()) / t->SourceWidth() : 1.3f;
  const float sy = t && t->SourceHeight() > 0 ? static_cast<float>(t->Height()) / t->SourceHeight() : 1.3f;
  // The line is plotted through the middle of each picture pixel.
  const float px = std::floor(100.0f * (world.x - m_nMapMinX) / E) + 0.5f;
  const float py = std::floor(100.0f * (m_nMapMaxZ - world.z) / E) + 0.5f;
  return {left + kMapScale * k * sx * px, top + kMapScale * k * sy * py, 0};
}

void CZuvRaceGame::DrawMiniMap() {
  const Rect src{0, 0, 130, 130};
  const float k = m_fHudScale;
  DrawBoard(m_MiniMap, &src, nullptr,
            plat::Scaling(kMapScale * k, kMapScale * k, 1.0f) * plat::Translation(kMapLeft * k, kMapTop * k, 0));
  Widen(m_nMapMinZ, m_nMapMaxZ);
  Widen(m_nMapMinX, m_nMapMaxX);
  for (int i = static_cast<int>(m_arCar.size()) - 1; i >= 0; --i) {
    const CCarMaterial& car = *m_arCar[static_cast<size_t>(i)];
    if (car.m_bHide || i >= 10) continue;
    const Texture* icon = m_CarIcon[i].m_pBoardTexture.get();
    if (!icon) continue;
    // Centred on the car's point of the line.
    const plat::Vec3 centre{icon->Width() / 2.0f, icon->Height() / 2.0f, 0};
    const plat::Vec3 at = MiniMapPoint(car.m_vPos);
    DrawBoard(m_CarIcon[i], nullptr, &centre, plat::Translation(std::round(at.x), std::round(at.y), 0));
  }
}

void CZuvRaceGame::DrawSpeedMeter() {
  CCarMaterial* p = PlayerCar();
  if (!p) return;
  // 320 from the right edge on a full-size picture, as the text lines leave it room.
  const float k = m_fHudScale, dialX = static_cast<float>(m_nHudWidth) - 320.0f * k, dialY = 90.0f * k;
  const Rect dial{0, 0, 500, 300};
  const plat::Vec3 dialCentre{250, 150, 0};
  DrawBoard(m_SpeedMeter, &dial, &dialCentre,
            plat::Scaling(0.6f * k, 0.6f * k, 1.0f) * plat::Translation(dialX, dialY, 0));
  const Rect needle{0, 0, 64, 294};
  const plat::Vec3 foot{32, 294, 0};
  DrawBoard(m_SpeedNeedle, &needle, &foot,
            plat::Scaling(0.6f * k, 0.6f * k, 1.0f) * plat::RotationZ(NeedleAngle(p->m_dSpeed)) *
                plat::Translation(dialX + 14.5f * k, dialY + 49.5f * k, 0));
}
