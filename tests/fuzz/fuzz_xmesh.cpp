/*
 * Feeds arbitrary bytes to the text mesh parser and traps when a mesh it accepts contradicts
 * itself, so bad indices count as failures even without a crash. The registration at the end hands
 * the driver the check, two handwritten meshes and the parser's keywords.
 */
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/readers/xmesh.h"

namespace {

int FuzzXMesh(const uint8_t* data, size_t size) {
  plat::xmesh::XModel m;
  std::string err;
  if (plat::xmesh::ParseXText(reinterpret_cast<const char*>(data), size, &m, &err)) {
    // What the loader hands on must be consistent.
    for (uint32_t i : m.indices)
      if (i >= m.positions.size()) __builtin_trap();
    // A mesh with faces therefore needs at least one material, even when its text names none, as
    // in the second seed.
    for (uint32_t f : m.faceMaterial)
      if (f >= m.materials.size()) __builtin_trap();
    // One material entry per triangle: three entries go with nine indices.
    if (m.faceMaterial.size() * 3 != m.indices.size()) __builtin_trap();
  }
  return 0;
}

std::vector<std::string> XMeshSeeds() {
  // The first mesh mixes a triangle with a quad and takes one material by name, one inline; the
  // second has a template before an unnamed mesh.
  return {
      "xof 0303txt 0032\nMaterial W { 1;1;1;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"a.bmp\"; } }\n"
      "Frame F { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1;; }\n"
      "Mesh M { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 4;0,1,2,3;;\n"
      "MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 4;0,0,0,0;; }\n"
      "MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }\n"
      "MeshMaterialList { 2; 2; 0,1;; { W } Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } } } }\n",
      "xof 0303txt 0032\ntemplate Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }\n"
      "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n",
  };
}

const FuzzRegistration kXMesh({"xmesh", FuzzXMesh, XMeshSeeds, {{"material", ".x"}, {"image", ".x"}},
                               {"xof 0303txt 0032", "Frame", "FrameTransformMatrix", "Mesh", "MeshNormals",
                                "MeshTextureCoords", "MeshMaterialList", "Material", "TextureFilename", "{", "}",
                                ";;", ",", "template", "-1e30"}});

}  // namespace
