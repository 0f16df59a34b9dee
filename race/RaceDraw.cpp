// One frame of the race picture: text lines, the chase camera, the heads-up display and the
// message panel, then the ground, the cars, one sign and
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
  m_Hud.Layout();
  if (g_pD3DSprite) {
    g_pD3DSprite->Begin(0);
    m_Hud.DrawSignal(m_nCountdownStep);
    m_Hud.DrawMiniMap(m_arCar);
    m_Hud.DrawSpeedMeter(p->m_dSpeed);
    m_MessagePanel.DrawInOwnRect();
    g_pD3DSprite->End();
  }
  // Ground under the player, start pole, cars.
  m_Scenery.m_Field.m_vPos.x = p->m_vPos.x;
  m_Scenery.m_Field.m_vPos.z = p->m_vPos.z;
  m_Scenery.m_Field.Draw();
  m_Scenery.m_StartPole.Draw();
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
  m_Weapons.Draw();
  DrawSign(c, ahead);
  DrawPieces(first.nStart, first.nEnd, ahead);
  if (second.nEnd > second.nStart) DrawPieces(second.nStart, second.nEnd, ahead);
}

void CZuvRaceGame::DrawSign(int c, int playerAhead) {
  for (size_t i = 0; i < m_Scenery.m_arSign.size(); ++i) {
    const RoadPiece& sign = *m_Scenery.m_arSign[i];
    if (sign.nPiece < playerAhead - 1 || sign.nPiece > c + 30) continue;
    const int t = sign.nSignValue[0];
    if (t >= 0 && t < static_cast<int>(m_arSignText.size()) && m_Scenery.m_nSignShown != static_cast<int>(i)) {
      // The model's textures carry one sign's text: a new sign reloads them clean first.
      m_Scenery.m_SignModel.ReleaseModel();
      m_Scenery.m_SignModel.LoadMesh("material", "hyousiki2.x", "");
      m_Scenery.m_SignModel.DrawTextToTextures(m_arSignText[static_cast<size_t>(t)], 150, 30, 30, kWhite);
      m_Scenery.m_nSignShown = static_cast<int>(i);
    }
    m_Scenery.m_SignModel.SetRoadPiece(sign);
    m_Scenery.m_SignModel.Draw();
    return;
  }
}

void CZuvRaceGame::DrawPieces(int s, int e, int playerAhead) {
  const int n = static_cast<int>(m_arRoadPiece.size());
  for (int i = s; i < e && i < n; ++i) {
    const RoadPiece& piece = *m_arRoadPiece[static_cast<size_t>(i)];
    CMaterial* board = m_Scenery.WantRoadBoard(std::clamp(piece.nCornerValue[0], 0, 4));
    if (!board) continue;
    board->SetRoadPiece(piece);
    board->Draw();
  }
  if (!m_Scenery.m_arTreeModel.empty() && m_Scenery.m_arTreeModel.front()) {
    CMaterial& tree = *m_Scenery.m_arTreeModel.front();
    const size_t both = std::min(m_Scenery.m_arTreeLeft.size(), m_Scenery.m_arTreeRight.size());
    std::vector<const RoadPiece*> places;
    for (int i = s; i < e; ++i) {
      if (static_cast<size_t>(i) >= both) break;
      const RoadPiece& right = *m_Scenery.m_arTreeRight[static_cast<size_t>(i)];
      if (right.nPiece < playerAhead - 5 || right.nPiece > e) continue;
      places.push_back(&right);
      places.push_back(m_Scenery.m_arTreeLeft[static_cast<size_t>(i)].get());
    }
    tree.DrawAt(places);
  }
  const int walls = static_cast<int>(m_arWall.size());
  for (int w = 2 * s; w < 2 * e && w < walls; ++w) {
    const WallPiece& wall = *m_arWall[static_cast<size_t>(w)];
    CMaterial* board = m_Scenery.WantWallBoard(std::clamp(wall.nKind, 0, 4));
    if (!board) continue;
    std::copy(std::begin(wall.vtx), std::end(wall.vtx), std::begin(board->m_Quad));
    board->Draw();
  }
}
