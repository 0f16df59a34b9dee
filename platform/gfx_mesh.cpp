// Meshes and the device's own vertex draws: the 3D scene.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/files.h"
#include "platform/gfx_internal.h"
#include "platform/readers/xmesh.h"

namespace plat::gfx {

using namespace detail;

namespace {
// `n` vertices under the device's state as it is now.
void DrawVertices(Device::Impl& im, PrimitiveType type, int n, const void* vertices, int stride) {
  const auto& st = im.st;
  // Without FVF_XYZ the vertices do not start with a plain position, so there is nothing here to
  // transform and the draw is dropped.
  if (!(st.fvf & FVF_XYZ)) return;
  if (im.OutsideView(vertices, static_cast<size_t>(n), static_cast<size_t>(stride))) return;
  im.Apply3D();
  // With a buffer bound, GL would take the client pointers given below as offsets into that
  // buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  // `off` walks the vertex in its fixed order: position (12 bytes), normal (12), colour (4),
  // texture coordinates. With all of them the normal lies at 12, the colour at 24 and the
  // coordinates at 28; without a normal the colour moves up to 12.
  size_t off = 12;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, p);
  if (st.fvf & FVF_NORMAL) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, p + off);
    off += 12;
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3f(0, 0, 0);  // no normal: lit by ambient and emissive alone
  }
  if (st.fvf & FVF_DIFFUSE) {
    glEnableClientState(GL_COLOR_ARRAY);
    // GL_BGRA over bytes matches a 0xAARRGGBB colour as it lies in little-endian memory: B, G, R,
    // A.
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, p + off);
    // Lighting ignores vertex colours unless colour material feeds them into the diffuse term.
    if (st.lighting) {
      glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
      im.appliedValid = false;  // colour material is not part of the cached state
    }
    off += 4;
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    // The current colour is undefined after a draw with a colour array, so it is set to white
    // again here.
    glColor4f(1, 1, 1, 1);
  }
  if (st.fvf & FVF_TEX1) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, p + off);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  GLenum mode = type == PrimitiveType::TriangleFan ? GL_TRIANGLE_FAN
                : type == PrimitiveType::TriangleStrip ? GL_TRIANGLE_STRIP
                                                       : GL_TRIANGLES;
  glDrawArrays(mode, 0, n);
  // The pointers lead into memory that may be gone after this call. An array left enabled would
  // make a later draw read it.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
}  // namespace

void Device::DrawPrimitiveUP(PrimitiveType type, int count, const void* vertices, int stride) {
  if (!vertices || count <= 0 || stride <= 0) return;
  auto& im = *impl_;
  // `count` is in primitives: two triangles take 6 vertices as a list, but 4 as a strip or fan,
  // where each one after the first adds a single vertex.
  const int n = type == PrimitiveType::TriangleList ? count * 3 : count + 2;
  if (im.probing) {
    // Note comes before Record, which takes the area noted so far as the recording's own.
    im.Note(Unrepeatable(), im.Whole());
    // The caller's vertices need not outlast the call: the recording keeps its own.
    const auto* p = static_cast<const uint8_t*>(vertices);
    std::vector<uint8_t> copy(p, p + static_cast<size_t>(n) * stride);
    // DrawVertices reads `im.st` when it runs, not now, so a replay depends on the state stored
    // with the recording.
    im.Record([&im, type, n, stride, copy = std::move(copy)] { DrawVertices(im, type, n, copy.data(), stride); });
    return;
  }
  if (PixelsUnseen()) return;
  DrawVertices(im, type, n, vertices, stride);
}

// ---------------------------------------------------------------- meshes

Mesh::Mesh(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices, std::vector<uint32_t> subsetStart,
           std::vector<uint32_t> subsetCount, bool hasNormals)
    : vertices_(std::move(vertices)), indices_(std::move(indices)), subsetStart_(std::move(subsetStart)),
      subsetCount_(std::move(subsetCount)), hasNormals_(hasNormals) {}

Mesh::~Mesh() {
  // The buffer names belong to the context: once it is gone there is nothing to delete, and while
  // it lives it must be current for the delete to reach it.
  if (gpu_ && detail::ContextAlive()) {
    detail::MakeCurrent();
    GLuint b[2] = {gpu_->vbo, gpu_->ibo};
    glDeleteBuffers(2, b);
  }
}

void Mesh::DrawSubset(uint32_t subset) {
  Device* dev = CurrentDevice();
  if (!dev) return;
  auto& im = dev->impl();
  if (im.probing) im.Note(Unrepeatable(), im.Whole());
  if (subset >= subsetStart_.size() || subsetCount_[subset] == 0) return;
  if (im.probing) {
    // The recording holds the bare addresses of the mesh and the device, not copies, so both must
    // outlive the replay.
    im.Record([this, dev, subset] { DrawOn(*dev, subset); });
    return;
  }
  if (PixelsUnseen()) return;
  DrawOn(*dev, subset);
}

void Mesh::DrawOn(Device& dev, uint32_t subset) {
  auto& im = dev.impl();
  // The first draw uploads the whole mesh and finds its box; later draws of any subset reuse both.
  // A change to `vertices_` or `indices_` after that would not reach the GPU.
  if (!gpu_) {
    gpu_ = std::make_unique<Gpu>();
    for (size_t i = 0; i < vertices_.size(); ++i) {
      const Vec3& q = vertices_[i].pos;
      const float v[3] = {q.x, q.y, q.z};
      for (int a = 0; a < 3; ++a) {
        // The first vertex seeds the box, so that the origin is not drawn into it: x values 5 and
        // 7 give 5..7, not 0..7.
        gpu_->lo[a] = i ? std::min(gpu_->lo[a], v[a]) : v[a];
        gpu_->hi[a] = i ? std::max(gpu_->hi[a], v[a]) : v[a];
      }
    }
    GLuint b[2];
    glGenBuffers(2, b);
    gpu_->vbo = b[0];
    gpu_->ibo = b[1];
    glBindBuffer(GL_ARRAY_BUFFER, b[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(MeshVertex)), vertices_.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * 4), indices_.data(),
                 GL_STATIC_DRAW);
  }
  float box[8][3];
  // Bit `a` of `k` picks the high or low side on axis `a`: k = 5 (binary 101) is high x, low y,
  // high z.
  for (int k = 0; k < 8; ++k)
    for (int a = 0; a < 3; ++a) box[k][a] = (k >> a) & 1 ? gpu_->hi[a] : gpu_->lo[a];
  // If all eight corners lie beyond one side of the view, so does everything within the box. The
  // box is the whole mesh's, so a subset out of view is still drawn when the box reaches in.
  if (im.OutsideView(box, 8, sizeof box[0])) return;
  im.Apply3D();
  glBindBuffer(GL_ARRAY_BUFFER, gpu_->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu_->ibo);
  glEnableClientState(GL_VERTEX_ARRAY);
  // With the vertex buffer bound, these pointers are byte offsets into it.
  glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, pos)));
  if (hasNormals_) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  } else {
    glNormal3f(0, 0, 0);
  }
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, u)));
  glColor4f(1, 1, 1, 1);
  // The subset's start counts indices of 4 bytes each: start 36 is byte offset 144.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(subsetCount_[subset]), GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(subsetStart_[subset]) * 4));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Tests every triangle on the CPU copy and keeps the nearest hit at a distance of zero or more; of
// equal distances the first face wins. On a miss the outputs are left untouched. `face` counts
// triangles in the mesh's own order, which BuildMesh groups by subset, so it may differ from the
// order in the model file.
bool Mesh::Intersect(const Vec3& orig, const Vec3& dir, uint32_t* face, float* u, float* v, float* dist) const {
  bool hit = false;
  float best = 0;
  for (size_t f = 0; f + 2 < indices_.size(); f += 3) {
    float fu, fv, fd;
    if (IntersectTri(vertices_[indices_[f]].pos, vertices_[indices_[f + 1]].pos, vertices_[indices_[f + 2]].pos,
                     orig, dir, &fu, &fv, &fd) &&
        fd >= 0 && (!hit || fd < best)) {
      hit = true;
      best = fd;
      if (face) *face = static_cast<uint32_t>(f / 3);
      if (u) *u = fu;
      if (v) *v = fv;
      if (dist) *dist = fd;
    }
  }
  return hit;
}

namespace {
// Regroups the triangles so that each subset is one run of indices that a single draw can cover.
// With faceMat {1, 0, 1} and two subsets the faces come out as 1, 0, 2, with start {0, 3} and
// count {3, 6}. Order within a subset is kept, and a face whose number is not below `subsets` is
// left out. `indices` must hold three entries for each one in `faceMat`.
std::unique_ptr<Mesh> BuildMesh(std::vector<MeshVertex> verts, const std::vector<uint32_t>& indices,
                                const std::vector<uint32_t>& faceMat, uint32_t subsets, bool normals) {
  std::vector<uint32_t> sorted;
  sorted.reserve(indices.size());
  std::vector<uint32_t> start(subsets, 0), count(subsets, 0);
  for (uint32_t s = 0; s < subsets; ++s) {
    start[s] = static_cast<uint32_t>(sorted.size());
    for (size_t f = 0; f < faceMat.size(); ++f)
      if (faceMat[f] == s) sorted.insert(sorted.end(), indices.begin() + f * 3, indices.begin() + f * 3 + 3);
    count[s] = static_cast<uint32_t>(sorted.size()) - start[s];
  }
  return std::unique_ptr<Mesh>(new Mesh(std::move(verts), std::move(sorted), std::move(start), std::move(count), normals));
}
}  // namespace

std::unique_ptr<Mesh> LoadMeshFromX(const std::string& path, std::vector<MeshMaterial>* materials) {
  // `path` as the game writes it (backslashes allowed).
  auto bytes = ReadFileBytes(path, 64u << 20);
  if (!bytes) return nullptr;
  xmesh::XModel model;
  std::string error;
  if (!xmesh::ParseXText(reinterpret_cast<const char*>(bytes->data()), bytes->size(), &model, &error)) return nullptr;
  // Texture coordinates are read for every position, normals only when the model has them, so the
  // parser must supply one `uvs` entry per position.
  std::vector<MeshVertex> verts(model.positions.size());
  for (size_t i = 0; i < verts.size(); ++i) {
    verts[i].pos = model.positions[i];
    if (model.hasNormals) verts[i].normal = model.normals[i];
    verts[i].u = model.uvs[i].x;
    verts[i].v = model.uvs[i].y;
  }
  if (materials) {
    // Reached only after a successful parse: on failure the caller's list stays as it was. Entry i
    // describes subset i, since the faces are grouped by the same material numbers.
    materials->clear();
    for (auto& m : model.materials) {
      MeshMaterial mm;
      mm.material.diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
      mm.material.specular = {m.specular[0], m.specular[1], m.specular[2], 1};
      mm.material.emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1};
      mm.material.power = m.power;
      mm.textureFile = m.textureFile;
      materials->push_back(mm);
    }
  }
  return BuildMesh(std::move(verts), model.indices, model.faceMaterial,
                   static_cast<uint32_t>(model.materials.size()), model.hasNormals);
}

std::unique_ptr<Mesh> CreateBoxMesh(float width, float height, float depth) {
  float hx = width / 2, hy = height / 2, hz = depth / 2;
  struct FaceDef { Vec3 n, a, b; };  // normal and the two in-plane axes
  // In each row a x b = -n, which gives all six faces the same winding from outside. Swapping the
  // two axes of a row would turn that face inside out and have it culled.
  const FaceDef faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                            {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                            {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  // Corners are not shared between faces, as each face needs its own flat normal: 24 vertices and
  // 36 indices.
  std::vector<MeshVertex> verts;
  std::vector<uint32_t> idx;
  for (const auto& f : faces) {
    uint32_t base = static_cast<uint32_t>(verts.size());
    const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
    for (int k = 0; k < 4; ++k) {
      // This is a corner of the cube from -1 to 1, scaled below by the half sizes. For a 4 x 2 x 6
      // box the first face's corner 0 is (-1, -1, -1), placed at (-2, -1, -3); the box is centred
      // on the origin.
      Vec3 p = f.n + f.a * su[k] + f.b * sv[k];
      MeshVertex mv;
      mv.pos = {p.x * hx, p.y * hy, p.z * hz};
      mv.normal = f.n;
      verts.push_back(mv);
    }
    // Clockwise as seen from outside: the front for the device's default culling.
    uint32_t tri[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    idx.insert(idx.end(), tri, tri + 6);
  }
  // All twelve triangles go to subset 0, so DrawSubset(0) draws the whole box.
  std::vector<uint32_t> faceMat(idx.size() / 3, 0);
  return BuildMesh(std::move(verts), idx, faceMat, 1, true);
}

}  // namespace plat::gfx
