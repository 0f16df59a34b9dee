// The base of every object of the 3D world and of every sound holder: a textured board
// (a four-cornered quad) or a mesh from a `.x` file with its materials and textures, its
// place and heading, the matrices of its last draw, its collision box, and one sound player
// reached through thin wrappers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/CollisionBox.h"
#include "display/Geometry.h"
#include "display/InterSect.h"
#include "display/RoadPiece.h"
#include "display/ZuvDirectX.h"
#include "platform/graphics.h"
#include "platform/math3d.h"
#include "platform/result.h"
#include "sound/SoundPlay.h"

// Path with a backslash appended when it does not end in one; empty stays empty.
std::string AddPathSeparator(const std::string& path);
// A picture's file name as a listener should hear it: the base name in words (the data set's
// English words in katakana, other letters left for the voice to read as romaji), digits as
// written, without folder or extension, which a voice would spell letter by letter.
std::string SpokenPictureName(const std::string& path);

// A board vertex: the same five floats as the vertex slot of a placed piece.
using QuadVertex = VertexSlot;

class CMaterial {
 public:
  CMaterial();
  virtual ~CMaterial();
  CMaterial(const CMaterial&) = delete;
  CMaterial& operator=(const CMaterial&) = delete;

  // Loading and release (1 or E_FAIL).
  int LoadTexture(const std::string& folder, const std::string& file);
  int LoadBoard(const std::string& folder, const std::string& file, uint32_t colourKey);
  int LoadMesh(const std::string& folder, const std::string& file, const std::string& textureName);
  void ReleaseModel();

  // Drawing and camera.
  void Draw();
  // Draws the model at each of `places` in turn, as Draw() would, but material by material:
  // every place's part in one texture before any in the next. The rasteriser then keeps one
  // state per material rather than one per part drawn. Leaves the model at the last place.
  void DrawAt(const std::vector<const RoadPiece*>& places);
  // The rotation and world matrices from the position, heading and model angle.
  void PlaceMatrices();
  // The vertical field of view in radians; the narrow default is the menus' and tools' one.
  static constexpr float kNarrowFieldOfView = 0.15707964f;  // pi / 20
  void SetCamera(float ex, float ey, float ez, float tx, float ty, float tz, float fov = kNarrowFieldOfView);
  int SetView(const plat::Vec3& eye, const plat::Vec3& target, const plat::Vec3& up, float fov = kNarrowFieldOfView);

  // Collision box, board and lane tests (display/Geometry.h does the geometry).
  // The box from the mesh's vertices, with its own box mesh and material; E_FAIL without a mesh.
  HRESULT MakeCollisionBox();
  // 1 when this object's box and the other's overlap, each turned by its last drawn heading.
  int HitTest(CMaterial& other);
  int OverlapOnAxis(const plat::Vec3& L, const CollisionBox& a, const plat::Vec3& T, const CollisionBox& b) const;
  // 1 when (x, z), truncated to whole numbers, lies in the quad.
  int IsOnBoard(float x, float z) const;
  // 1 when the ray from A towards B (object space: minus the position) meets the mesh; the
  // distance in multiples of |B - A|.
  int RayHit(const plat::Vec3& A, const plat::Vec3& B, float& dist) const;
  // The point of lane -3..3 across the quad, height 0.
  plat::Vec3 GetLanePos(int nLane) const;
  // The lane whose point lies nearest the line through A and B; its distance in dist.
  int GetNearLane(const plat::Vec3& A, const plat::Vec3& B, float& dist) const;
  // The five vertex slots (not the corner values) into another object.
  void CopyQuad(CMaterial& to) const;
  // Position, heading, vertex slots and corner values from a placed piece.
  void SetRoadPiece(const RoadPiece& piece);

  // Sound wrappers (slots 0 to 100).
  void InitSound(HWND window, const std::string& folder);
  void AddSound(unsigned key, const std::string& file, unsigned value);
  int PlaySound(int slot, int loop, int reload);
  void StopSound(int slot);
  void SetSoundFrequency(int slot, float frequency);
  int SetSoundPos(int slot, float x, float y, float z);
  int SetSoundVelocity(int slot, float x, float y, float z);
  void SetSoundVolume(int slot, int volume);

  // Renders UTF-8 text into every 32-bit texture of the mesh, three characters a line.
  void DrawTextToTextures(const std::string& text, int size, int margin, int top, uint32_t colour);

  int m_nId = -1;
  int m_bHide = 0;
  int m_nMode = 0;  // 0 nothing, 1 board, 2 mesh
  CSoundPlay m_Sound;
  QuadVertex m_Quad[5];
  int m_nCornerValue[5] = {};
  std::unique_ptr<plat::gfx::Texture> m_pBoardTexture;
  std::unique_ptr<plat::gfx::Mesh> m_pMesh;
  uint32_t m_dwMaterials = 0;
  std::vector<plat::gfx::Material> m_pMaterials;
  std::vector<std::unique_ptr<plat::gfx::Texture>> m_ppTextures;
  std::unique_ptr<plat::gfx::Mesh> m_pBoxMesh;
  std::unique_ptr<plat::gfx::Material> m_pBoxMaterial;
  plat::Matrix m_mView, m_mProj, m_mWorld, m_mRotation;  // identity until first set
  int m_nViewWidth = 320, m_nViewHeight = 240;
  plat::Vec3 m_vPos{0, 1.0f, 0};
  plat::Vec3 m_vPrevPos;
  float m_fHeading = 0;
  float m_fModelAngle = 0;
  int m_nKind = 0;
  int m_bFixedVolume = 0;
  int m_nFixedVolume = 0;
  std::unique_ptr<plat::gfx::Font> m_hFont;
  int m_bPlaying = 0;
  CInterSect m_InterSect;
  CollisionBox m_Box;
  int m_bMute = 0;
};

// A list of textures the race holds; nothing fills it.
class CTextureList {
 public:
  virtual ~CTextureList() = default;
  std::vector<std::unique_ptr<plat::gfx::Texture>> m_arTexture;
  std::vector<void*> m_arOther;
  std::vector<unsigned> m_arId;
  int m_nCurrent = -1;
};
