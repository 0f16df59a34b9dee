// The text form of DirectX `.x` model files ("xof 0303txt 0032"): frames with their
// transform matrices, meshes with normals, texture coordinates and a material list whose
// materials name their texture files. Binary and compressed forms are refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math3d.h"

namespace plat::xmesh {

struct XMaterial {
  float diffuse[4] = {1, 1, 1, 1};  // r g b a
  float power = 0;
  float specular[3] = {0, 0, 0};
  float emissive[3] = {0, 0, 0};
  std::string textureFile;  // empty when the material names none
};

// Every mesh of the file merged into one triangle list, each vertex already placed by the
// transforms of the frames around its mesh. Polygons are split into fans.
struct XModel {
  std::vector<Vec3> positions;  // one per output vertex
  std::vector<Vec3> normals;    // same count when hasNormals
  std::vector<Vec2> uvs;        // same count when hasUVs (else zeros)
  std::vector<uint32_t> indices;       // three per triangle
  std::vector<uint32_t> faceMaterial;  // one per triangle, index into materials
  std::vector<XMaterial> materials;    // at least one
  bool hasNormals = false;
  bool hasUVs = false;
};

// Limits that keep a hostile file from asking for unbounded memory.
constexpr size_t kMaxElements = 4u << 20;  // vertices, faces or indices in one list

// False with a short reason on a malformed, binary or empty model.
bool ParseXText(const char* data, size_t size, XModel* out, std::string* error);

}  // namespace plat::xmesh
