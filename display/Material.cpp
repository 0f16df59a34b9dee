#include "display/Material.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "display/Geometry.h"
#include "platform/graphics.h"
#include "platform/msgbox.h"
#include "platform/platform.h"

using namespace plat::gfx;

namespace {
void Box(const std::string& text) { plat::MessageBox(text, plat::ProgramName(), plat::MB_OK); }
constexpr float kNearPlane = 1.0f, kFarPlane = 4000.0f;
}  // namespace

namespace {
// The English words of the data set's picture names, as they are said.
struct SpokenWord {
  const char* word;
  const char* said;
};
constexpr SpokenWord kPictureWords[] = {
    {"road", "ロード"},     {"wall", "ウォール"},     {"car", "カー"},       {"menu", "メニュー"},
    {"title", "タイトル"},  {"meter", "メーター"},    {"signal", "シグナル"}, {"corse", "コース"},
    {"info", "インフォ"},   {"game", "ゲーム"},       {"over", "オーバー"},   {"mode", "モード"},
    {"net", "ネット"},      {"option", "オプション"}, {"field", "フィールド"}, {"start", "スタート"},
    {"leaf", "リーフ"},     {"bark", "バーク"},       {"box", "ボックス"},   {"map", "マップ"},
    {"help", "ヘルプ"},     {"record", "レコード"},   {"speed", "スピード"}, {"down", "ダウン"},
    {"damage", "ダメージ"}, {"spin", "スピン"},       {"missile", "ミサイル"},
};
}  // namespace

std::string SpokenPictureName(const std::string& path) {
  size_t from = path.find_last_of("\\/");
  from = from == std::string::npos ? 0 : from + 1;
  size_t to = path.rfind('.');
  if (to == std::string::npos || to < from) to = path.size();
  std::string name;
  for (size_t i = from; i < to; ++i) name += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
  std::string said, unknown;
  // Letters no word claims go on as one lower-case word of their own, so a romaji name reads
  // as the romaji say; a space keeps digits from running into it.
  auto flush = [&] {
    if (unknown.empty()) return;
    if (!said.empty() && said.back() != ' ') said += ' ';
    said += unknown + ' ';
    unknown.clear();
  };
  for (size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      flush();
      said += c;
      ++i;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      flush();
      if (c & 0x80) said += c;  // a name written in Japanese reads as it is
      else if (!said.empty() && said.back() != ' ') said += ' ';
      ++i;
      continue;
    }
    // The longest word at this point: "gameover" is game and over, "meterhari" meter and hari.
    const SpokenWord* best = nullptr;
    size_t bestLen = 0;
    for (const auto& w : kPictureWords) {
      const size_t n = std::char_traits<char>::length(w.word);
      if (n > bestLen && name.compare(i, n, w.word) == 0) {
        best = &w;
        bestLen = n;
      }
    }
    if (best) {
      flush();
      said += best->said;
      i += bestLen;
    } else {
      unknown += c;
      ++i;
    }
  }
  flush();
  while (!said.empty() && said.back() == ' ') said.pop_back();
  return said;
}

std::string AddPathSeparator(const std::string& path) {
  // An empty folder must stay empty, or the file name would turn into a path from the drive's
  // root.
  if (path.empty() || path.back() == '\\') return path;
  return path + "\\";
}

CMaterial::CMaterial() = default;

CMaterial::~CMaterial() {
  ReleaseModel();
  // The font is not part of the model: ReleaseModel leaves it, so it survives a reload.
  m_hFont.reset();
}

void CMaterial::ReleaseModel() {
  m_pBoardTexture.reset();
  m_pMesh.reset();
  m_ppTextures.clear();
  m_pBoxMesh.reset();
  m_pMaterials.clear();
  m_pBoxMaterial.reset();
  // The count must fall with the vectors, because the draw loop indexes both of them up to it.
  m_dwMaterials = 0;
}

int CMaterial::LoadTexture(const std::string& folder, const std::string& file) {
  std::string path = AddPathSeparator(folder) + file;
  m_pBoardTexture.reset();
  // Opaque black is the key of plain textures.
  m_pBoardTexture = CreateTextureFromFileEx(path, 0, 0, Format::Unknown, Filter::None, 0xFF000000);
  if (!m_pBoardTexture) {
    // Shown with its path; said with the picture's name in words.
    const std::string failed = "テクスチャの作成に失敗しました";
    plat::MessageBox(path + failed, plat::ProgramName(), plat::MB_OK, "画像" + SpokenPictureName(path) + "の" + failed);
    return E_FAIL;
  }
  m_nMode = 1;
  return 1;
}

int CMaterial::LoadBoard(const std::string& folder, const std::string& file, uint32_t colourKey) {
  std::string path = AddPathSeparator(folder) + file;
  m_pBoardTexture.reset();
  m_pBoardTexture = CreateTextureFromFileEx(path, 0, 0, Format::A1R5G5B5, Filter::Linear, colourKey);
  // Unlike LoadTexture this fails without a message box, so telling the user is left to the
  // caller.
  if (!m_pBoardTexture) return E_FAIL;
  m_nMode = 1;
  return 1;
}

int CMaterial::LoadMesh(const std::string& folder, const std::string& file, const std::string& textureName) {
  std::string path = AddPathSeparator(folder) + file;
  std::vector<MeshMaterial> records;
  // Loaded into a local first: when the file fails, the current model is still whole. Later
  // failures, of a texture or of the collision box, do not change the result of 1.
  auto mesh = LoadMeshFromX(path, &records);
  if (!mesh) {
    Box("ファイルの作成に失敗しました");
    return E_FAIL;
  }
  // A second load replaces the first one whole instead of leaking it.
  ReleaseModel();
  m_pMesh = std::move(mesh);
  m_dwMaterials = static_cast<uint32_t>(records.size());
  m_pMaterials.resize(m_dwMaterials);
  m_ppTextures.resize(m_dwMaterials);
  // Counted in characters, not bytes: three Japanese characters take nine bytes in UTF-8 but still
  // make a short name.
  size_t prefixChars = DecodeUtf8(textureName).size();
  for (uint32_t i = 0; i < m_dwMaterials; ++i) {
    m_pMaterials[i] = records[i].material;
    // The .x format has no ambient colour for a material, so the diffuse one serves for both.
    m_pMaterials[i].ambient = m_pMaterials[i].diffuse;
    // An empty name takes the material's own texture. With own texture "car.bmp", the name "b_"
    // gives "b_car.bmp", while "red.bmp", seven characters, replaces it for every material.
    std::string name = textureName;
    const std::string& own = records[i].textureFile;
    if (name.empty()) {
      name = own;
    } else if (prefixChars < 4) {
      // A short name chooses a variant of each material's own texture; a material without
      // one has nothing to vary and stays untextured.
      if (own.empty()) continue;
      name += own;
    }
    if (name.empty()) continue;
    m_ppTextures[i] = CreateTextureFromFile("material\\" + name);
    if (!m_ppTextures[i]) Box("テクスチャの作成に失敗しました");
  }
  m_nMode = 2;
  MakeCollisionBox();
  return 1;
}

void CMaterial::PlaceMatrices() {
  m_mRotation = plat::RotationY(m_fHeading);
  m_mWorld = plat::RotationY(m_fModelAngle) * m_mRotation * plat::Translation(m_vPos.x, m_vPos.y, m_vPos.z);
}

void CMaterial::Draw() {
  Device* dev = g_pD3DDevice.get();
  if (m_nMode == 2) {
    // Matrices first: the collision test reads them, hidden or not, device or not.
    PlaceMatrices();
    if (!dev) return;
    dev->SetTransform(TransformType::World, m_mWorld);
    dev->SetRenderState(RenderState::Lighting, 1);
    if (m_bHide || !m_pMesh) return;
    for (uint32_t i = 0; i < m_dwMaterials; ++i) {
      dev->SetMaterial(m_pMaterials[i]);
      dev->SetTexture(0, m_ppTextures[i].get());
      m_pMesh->DrawSubset(i);
    }
  } else if (m_nMode == 1) {
    if (!dev) return;
    dev->SetTransform(TransformType::World, plat::Matrix::Identity());
    if (m_bHide) return;
    dev->SetFVF(FVF_XYZ | FVF_TEX1);
    if (m_pBoardTexture) dev->SetTexture(0, m_pBoardTexture.get());
    dev->SetRenderState(RenderState::Lighting, 1);
    static_assert(sizeof(QuadVertex) == 20, "a board vertex is five floats");
    dev->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, m_Quad, sizeof(QuadVertex));
  }
}

void CMaterial::DrawAt(const std::vector<const RoadPiece*>& places) {
  Device* dev = g_pD3DDevice.get();
  if (m_nMode != 2 || !dev || m_bHide || !m_pMesh) {
    for (const RoadPiece* place : places) {
      SetRoadPiece(*place);
      Draw();
    }
    return;
  }
  dev->SetRenderState(RenderState::Lighting, 1);
  for (uint32_t i = 0; i < m_dwMaterials; ++i) {
    dev->SetMaterial(m_pMaterials[i]);
    dev->SetTexture(0, m_ppTextures[i].get());
    for (const RoadPiece* place : places) {
      SetRoadPiece(*place);
      PlaceMatrices();
      dev->SetTransform(TransformType::World, m_mWorld);
      m_pMesh->DrawSubset(i);
    }
  }
}

void CMaterial::SetCamera(float ex, float ey, float ez, float tx, float ty, float tz, float fov) {
  SetView(plat::Vec3{ex, ey, ez}, plat::Vec3{tx, ty, tz}, plat::Vec3{0, 1, 0}, fov);
}

int CMaterial::SetView(const plat::Vec3& eye, const plat::Vec3& target, const plat::Vec3& up, float fov) {
  m_mView = plat::LookAtLH(eye, target, up);
  // The picture's own shape, so a wide window shows more road instead of stretching it;
  // 4:3 (the view fields) only while there is no device to ask.
  float aspect = static_cast<float>(m_nViewWidth) / m_nViewHeight;
  Device* dev = g_pD3DDevice.get();
  if (dev && dev->BackBufferWidth() > 0 && dev->BackBufferHeight() > 0)
    aspect = static_cast<float>(dev->BackBufferWidth()) / dev->BackBufferHeight();
  m_mProj = plat::PerspectiveFovLH(fov, aspect, kNearPlane, kFarPlane);
  if (dev) {
    dev->SetTransform(TransformType::View, m_mView);
    dev->SetTransform(TransformType::Projection, m_mProj);
  }
  return 1;
}

void CMaterial::DrawTextToTextures(const std::string& text, int size, int margin, int top, uint32_t colour) {
  // The font is made once, so the size given at the first successful call holds for later calls
  // too.
  if (!m_hFont) {
    FontDesc d;
    d.height = size;
    d.width = 0;
    d.weight = 10;
    d.face = "ＭＳ ゴシック";
    m_hFont = CreateFont(d);
  }
  if (!m_hFont) return;
  // Whole characters, however many bytes each takes.
  std::u32string chars = DecodeUtf8(text);
  int ascent = m_hFont->Ascent();
  for (auto& tex : m_ppTextures) {
    if (!tex) continue;
    // Texels are written as 32-bit colours: other formats are left alone.
    if (tex->GetFormat() != Format::A8R8G8B8 && tex->GetFormat() != Format::X8R8G8B8) continue;
    int pitch = 0;
    // The pitch is in bytes and can exceed four times the width, so rows are found by byte
    // arithmetic before the cast.
    auto* bits = static_cast<uint8_t*>(tex->Lock(&pitch));
    if (!bits) continue;
    int tw = tex->Width(), th = tex->Height();
    int lineOffset = 0, line = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      GlyphBitmap g;
      if (!m_hFont->Glyph(chars[i], &g)) continue;
      // A new line starts at characters 3, 6 and so on, but the index runs on in the x position.
      // With margin 10 and advance 20, character 0 starts at 10 and character 3 at 2 * 10 + 3 * 20
      // = 80, each plus its originX.
      if (i > 0 && i % 3 == 0) {
        lineOffset += static_cast<int>(1.2 * g.originY);
        ++line;
      }
      // Each later line starts one more margin to the right (the sign's layout).
      int x0 = margin * (1 + line) + static_cast<int>(i) * g.advance + g.originX;
      // Puts glyphs of a line on one baseline: with ascent 20, a glyph rising 15 above it starts 5
      // rows down.
      int y0 = top + lineOffset + (ascent - g.originY);
      for (int r = 0; r < g.height; ++r) {
        int ty = y0 + r;
        if (ty < 0 || ty >= th) continue;
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(ty) * pitch);
        for (int c = 0; c < g.width; ++c) {
          int tx = x0 + c;
          if (tx < 0 || tx >= tw) continue;
          // Any coverage writes the full colour, alpha included, without blending. Other texels
          // keep their content, so a second text lands on top of the first.
          if (g.grey[static_cast<size_t>(r) * g.width + c] != 0) row[tx] = colour;
        }
      }
    }
    tex->Unlock();
  }
}

HRESULT CMaterial::MakeCollisionBox() {
  if (!m_pMesh || !Geometry::ComputeBoxCorners(m_Box, m_pMesh->Vertices(), m_pMesh->NumVertices(), Mesh::kStride))
    return E_FAIL;
  // The box mesh is centred on the object's origin, as the test takes the box to be.
  auto boxMesh = CreateBoxMesh(2 * m_Box.vMax.x, 2 * m_Box.vMax.y, 2 * m_Box.vMax.z);
  if (!boxMesh) return E_FAIL;
  m_pBoxMesh = std::move(boxMesh);
  Geometry::SetHalfExtents(m_Box);
  auto mat = std::make_unique<Material>();
  mat->diffuse = {1, 1, 1, 0.3f};
  mat->ambient = {1, 1, 1, 0.3f};
  mat->specular = {1, 1, 1, 0};
  mat->emissive = {0.1f, 0.1f, 0.1f, 0};
  mat->power = 120.0f;
  m_pBoxMaterial = std::move(mat);
  return S_OK;
}

int CMaterial::HitTest(CMaterial& other) {
  return Geometry::HitTest(m_Box, m_vPos, m_mRotation, other.m_Box, other.m_vPos, other.m_mRotation);
}

int CMaterial::OverlapOnAxis(const plat::Vec3& L, const CollisionBox& a, const plat::Vec3& T,
                             const CollisionBox& b) const {
  return Geometry::OverlapOnAxis(L, a, T, b);
}

int CMaterial::IsOnBoard(float x, float z) const { return Geometry::IsOnBoard(m_Quad, x, z); }

int CMaterial::RayHit(const plat::Vec3& A, const plat::Vec3& B, float& dist) const {
  if (!m_pMesh) return 0;
  // The object's turn is not applied: the mesh is tested as if it faced heading 0.
  float u = 0, v = 0, t = 0;
  uint32_t face = 0;
  // The direction is left unnormalised, which makes t a multiple of the segment: with A and B 10
  // apart, a hit 4 from A gives 0.4. On a miss dist is not written.
  if (!m_pMesh->Intersect(A - m_vPos, B - A, &face, &u, &v, &t)) return 0;
  dist = t;
  return 1;
}

plat::Vec3 CMaterial::GetLanePos(int nLane) const { return Geometry::GetLanePos(m_Quad, nLane); }

int CMaterial::GetNearLane(const plat::Vec3& A, const plat::Vec3& B, float& dist) const {
  return Geometry::GetNearLane(m_Quad, A, B, dist);
}

void CMaterial::CopyQuad(CMaterial& to) const { std::copy(std::begin(m_Quad), std::end(m_Quad), to.m_Quad); }

// The piece number and sign values are not taken over; whoever needs them must read the record.
// The matrices follow at the next mesh draw.
void CMaterial::SetRoadPiece(const RoadPiece& piece) {
  m_vPos = {piece.x, piece.y, piece.z};
  m_fHeading = piece.fHeading;
  std::copy(std::begin(piece.vtx), std::end(piece.vtx), m_Quad);
  std::copy(std::begin(piece.nCornerValue), std::end(piece.nCornerValue), m_nCornerValue);
}
