// The `.x` text reader. The file is first read into a generic tree of data objects (type,
// name, numbers, strings, children, references), with separators taken loosely, then the
// frames, meshes and materials are read out of the tree. Counts are checked against what
// the file actually holds, so a short or hostile file fails instead of reading past its end.
#include "platform/readers/xmesh.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>


namespace plat::xmesh {

namespace {

// Bounds the recursion of both Body and Walk, so deeply nested braces give an error and do not
// exhaust the stack.
constexpr int kMaxDepth = 64;

// Numbers, strings and children go to separate lists, so their order relative to each other is
// lost. A mesh's vertex count, coordinates and faces form one flat run in nums, which the counts
// inside it divide up.
struct Node {
  std::string type, name;
  std::vector<double> nums;
  std::vector<std::string> strs;
  std::vector<std::unique_ptr<Node>> children;  // in file order, references as type "#ref"
};

// Keeps pointers into the caller's bytes, which must outlive it. Next makes the tokens, and Top
// and Body build the tree from them.
class Reader {
 public:
  Reader(const char* p, size_t n) : p_(p), end_(p + n) {}

  enum Tok { End, Open, Close, Ident, Number, String, Other };

  // Writes text for Ident and String, and num where a number was tried; otherwise they keep their
  // old values.
  Tok Next(std::string* text, double* num) {
    for (;;) {
      SkipSpace();
      if (p_ >= end_) return End;
      char c = *p_;
      if (c == '{') { ++p_; return Open; }
      if (c == '}') { ++p_; return Close; }
      // Separators vanish here, so "1;2;;" and "1,2" give the same two numbers.
      if (c == ';' || c == ',') { ++p_; continue; }
      if (c == '"') {
        ++p_;
        const char* s = p_;
        while (p_ < end_ && *p_ != '"') ++p_;
        // A string without a closing quote runs to the end of the data.
        text->assign(s, p_);
        if (p_ < end_) ++p_;
        return String;
      }
      if (c == '<') {  // a GUID in a template
        while (p_ < end_ && *p_ != '>') ++p_;
        if (p_ < end_) ++p_;
        continue;
      }
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        const char* s = p_;
        while (p_ < end_ && (std::strchr("0123456789+-.eE", *p_) != nullptr) && *p_ != '\0') ++p_;
        // strtod needs terminated text, which the input buffer does not promise, so the digits are
        // copied first.
        std::string t(s, p_);
        char* stop = nullptr;
        *num = std::strtod(t.c_str(), &stop);
        // The dots of a template's "[...]" begin like a number but convert to nothing, and are
        // passed on as Other.
        if (stop == t.c_str()) { *num = 0; return Other; }
        return Number;
      }
      if (IsIdentChar(c)) {
        const char* s = p_;
        while (p_ < end_ && IsIdentChar(*p_)) ++p_;
        text->assign(s, p_);
        return Ident;
      }
      // Steps over the unknown character, so that every call before the end makes progress.
      ++p_;
      return Other;
    }
  }

  // Peeks the next token without taking it.
  Tok Peek(std::string* text, double* num) {
    // The position is the reader's only changing state, so putting it back undoes the read fully.
    const char* save = p_;
    Tok t = Next(text, num);
    p_ = save;
    return t;
  }

  // Reads the body of an object up to its closing brace.
  bool Body(Node* node, int depth, std::string* error) {
    // The caller has already taken the opening brace. Each inner object recurses with depth + 1,
    // and any failure passes straight up with the error set.
    if (depth > kMaxDepth) { *error = "nesting too deep"; return false; }
    std::string text;
    double num = 0;
    for (;;) {
      Tok t = Next(&text, &num);
      switch (t) {
        case End: *error = "unexpected end of file"; return false;
        case Close: return true;
        case Number:
          if (node->nums.size() >= kMaxElements * 4) { *error = "too many numbers"; return false; }
          node->nums.push_back(num);
          break;
        case String: node->strs.push_back(text); break;
        case Open: {  // a reference { Name } or an anonymous inner block
          auto child = std::make_unique<Node>();
          // For { Steel } the inner Body finds an identifier with no brace after it and puts
          // "Steel" in this node's strs.
          child->type = "#ref";
          if (!Body(child.get(), depth + 1, error)) return false;
          node->children.push_back(std::move(child));
          break;
        }
        case Ident: {
          std::string t2;
          double n2;
          Tok a = Peek(&t2, &n2);
          std::string name;
          if (a == Ident) {
            // `Type Name {` or a template's `DWORD count;`
            const char* save = p_;
            // Two identifiers make an object only if a brace follows. For `Mesh Box {` the name is
            // "Box"; for `DWORD count;` the position goes back, so "count" is read again as the
            // start of the next item.
            Next(&t2, &n2);
            std::string t3;
            if (Peek(&t3, &n2) == Open) name = t2;
            else { p_ = save; if (node->type == "#ref") node->strs.push_back(text); break; }
            a = Open;
          }
          if (a == Open) {
            Next(&t2, &n2);
            auto child = std::make_unique<Node>();
            child->type = text;
            child->name = name;
            if (!Body(child.get(), depth + 1, error)) return false;
            node->children.push_back(std::move(child));
          } else if (node->type == "#ref") {
            node->strs.push_back(text);  // the name inside { Name }
          }
          break;
        }
        case Other: break;
      }
    }
  }

  // Running out of input is the normal end here, whereas inside Body it is an error. Tokens
  // outside an object are skipped. A `template Mesh {...}` becomes a node of type "template",
  // which Walk ignores.
  bool Top(Node* root, std::string* error) {
    std::string text;
    double num = 0;
    for (;;) {
      Tok t = Next(&text, &num);
      if (t == End) return true;
      if (t != Ident) continue;
      std::string t2;
      double n2;
      std::string name;
      Tok a = Peek(&t2, &n2);
      if (a == Ident) {
        Next(&t2, &n2);
        name = t2;
        a = Peek(&t2, &n2);
      }
      if (a != Open) continue;
      Next(&t2, &n2);
      auto child = std::make_unique<Node>();
      child->type = text;
      child->name = name;
      if (!Body(child.get(), 1, error)) return false;
      root->children.push_back(std::move(child));
    }
  }

 private:
  static bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  void SkipSpace() {
    while (p_ < end_) {
      char c = *p_;
      // Zero bytes count as space, so padding after the text yields no tokens.
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') { ++p_; continue; }
      if (c == '#' || (c == '/' && p_ + 1 < end_ && p_[1] == '/')) {
        while (p_ < end_ && *p_ != '\n') ++p_;
        continue;
      }
      break;
    }
  }
  const char* p_;
  const char* end_;
};

// Sequential reading of a node's numbers with bounds checks.
struct Nums {
  // Refers to the node's own list, so the node must outlive the reader.
  const std::vector<double>& v;
  size_t i = 0;
  // Once false it stays false, so callers can read a whole group and test it once. Reads past the
  // end give 0.
  bool ok = true;
  double Get() {
    if (i >= v.size()) { ok = false; return 0; }
    return v[i++];
  }
  // A count that the remaining numbers can hold at `per` numbers each.
  size_t Count(size_t per) {
    double d = Get();
    if (!ok || d < 0 || d > static_cast<double>(kMaxElements)) { ok = false; return 0; }
    size_t n = static_cast<size_t>(d);
    // Checked before callers allocate: with 10 numbers left and 3 per item, a count of 4 fails
    // because 10 / 3 is 3. The division also avoids an overflowing product.
    if (per > 0 && n > (v.size() - i) / per) { ok = false; return 0; }
    return n;
  }
  // With a limit of 0 every index fails, so an empty list cannot be indexed.
  size_t Index(size_t limit) {
    double d = Get();
    if (!ok || d < 0 || d >= static_cast<double>(limit)) { ok = false; return 0; }
    return static_cast<size_t>(d);
  }
};

// Looks at direct children only and returns the first match, or null. The node stays owned by its
// parent.
const Node* Child(const Node& n, const char* type) {
  for (auto& c : n.children)
    if (c->type == type) return c.get();
  return nullptr;
}

// The numbers must come in this order: diffuse, power, specular, emissive. Too few of them make it
// return false; a missing texture name does not.
bool ReadMaterial(const Node& n, XMaterial* m) {
  Nums r{n.nums};
  for (float& f : m->diffuse) f = static_cast<float>(r.Get());
  m->power = static_cast<float>(r.Get());
  for (float& f : m->specular) f = static_cast<float>(r.Get());
  for (float& f : m->emissive) f = static_cast<float>(r.Get());
  for (auto& c : n.children)
    if ((c->type == "TextureFilename" || c->type == "TextureFileName") && !c->strs.empty())
      m->textureFile = c->strs[0];
  return r.ok;
}

// Turns the tree into one flat model. CollectMaterials must run before Walk, since meshes look up
// their named materials while they are added.
class Builder {
 public:
  Builder(XModel* out, std::string* error) : out_(out), error_(error) {}

  void CollectMaterials(const Node& root) {
    for (auto& c : root.children)
      if (c->type == "Material" && !c->name.empty()) {
        XMaterial m;
        // A material that cannot be read is left out, so it matters only if a mesh refers to it. A
        // repeated name keeps the last definition.
        if (ReadMaterial(*c, &m)) named_[c->name] = m;
      }
  }

  // Goes down through frames and adds each mesh found. Other node types are passed over as
  // success, since templates and materials stand beside them in the tree.
  bool Walk(const Node& n, const Matrix& parent, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    if (n.type == "Mesh") return AddMesh(n, parent);
    if (n.type == "Frame") {
      Matrix local;
      if (const Node* t = Child(n, "FrameTransformMatrix")) {
        Nums r{t->nums};
        for (auto& row : local.m)
          for (float& f : row) f = static_cast<float>(r.Get());
        if (!r.ok) return Fail("short frame matrix");
      }
      // parent already combines all the outer frames, so world places a mesh in model space at any
      // depth.
      Matrix world = local * parent;
      for (auto& c : n.children)
        if (!Walk(*c, world, depth + 1)) return false;
    }
    return true;
  }

  bool Fail(const char* why) {
    *error_ = why;
    return false;
  }

 private:
  bool AddMesh(const Node& n, const Matrix& world) {
    Nums r{n.nums};
    size_t nv = r.Count(3);
    std::vector<Vec3> pos(nv);
    for (auto& p : pos) {
      p.x = static_cast<float>(r.Get());
      p.y = static_cast<float>(r.Get());
      p.z = static_cast<float>(r.Get());
    }
    size_t nf = r.Count(1);
    if (!r.ok) return Fail("bad mesh header");
    std::vector<std::vector<uint32_t>> faces(nf);
    for (auto& f : faces) {
      // Each face is a corner count followed by its indices: 4;0,1,2,3; is a quad. Faces of fewer
      // than three corners are accepted but yield no triangles.
      size_t k = r.Count(1);
      if (!r.ok || k > 64) return Fail("bad face");
      f.resize(k);
      for (auto& idx : f) idx = static_cast<uint32_t>(r.Index(nv));
      if (!r.ok) return Fail("face index out of range");
    }

    // Normals, indexed by faces of their own.
    std::vector<Vec3> normals;
    std::vector<std::vector<uint32_t>> normalFaces;
    if (const Node* mn = Child(n, "MeshNormals")) {
      Nums q{mn->nums};
      size_t nn = q.Count(3);
      normals.resize(nn);
      for (auto& v : normals) {
        v.x = static_cast<float>(q.Get());
        v.y = static_cast<float>(q.Get());
        v.z = static_cast<float>(q.Get());
      }
      size_t nnf = q.Count(1);
      // The normal faces must match the mesh faces one for one, and below corner for corner, so
      // that normalFaces[f][c] is valid wherever faces[f][c] is.
      if (!q.ok || nnf != nf) return Fail("bad normals");
      normalFaces.resize(nnf);
      for (size_t i = 0; i < nnf; ++i) {
        size_t k = q.Count(1);
        if (!q.ok || k != faces[i].size()) return Fail("bad normal face");
        normalFaces[i].resize(k);
        for (auto& idx : normalFaces[i]) idx = static_cast<uint32_t>(q.Index(nn));
        if (!q.ok) return Fail("normal index out of range");
      }
    }
    std::vector<Vec2> uvs;
    if (const Node* tc = Child(n, "MeshTextureCoords")) {
      Nums q{tc->nums};
      size_t nt = q.Count(2);
      // There is one coordinate per position, which lets vertexOf use the position index for both.
      if (!q.ok || nt != nv) return Fail("bad texture coordinates");
      uvs.resize(nt);
      for (auto& t : uvs) {
        t.x = static_cast<float>(q.Get());
        t.y = static_cast<float>(q.Get());
      }
    }

    // Materials of this mesh, appended to the model's list.
    uint32_t matBase = static_cast<uint32_t>(out_->materials.size());
    std::vector<uint32_t> faceMat(nf, 0);
    uint32_t matCount = 0;
    if (const Node* ml = Child(n, "MeshMaterialList")) {
      Nums q{ml->nums};
      // Materials are child objects and take no numbers from this list, hence 0 per item. The face
      // indices do, at 1 each.
      size_t nm = q.Count(0);
      size_t ni = q.Count(1);
      if (!q.ok || nm > 4096) return Fail("bad material list");
      for (size_t i = 0; i < ni; ++i) {
        // A number that names no material (negative, too large, not a number) falls to the
        // first material below, as a too-large one does.
        const double d = q.Get();
        uint32_t m = d >= 0 && d < 4294967296.0 ? static_cast<uint32_t>(d) : UINT32_MAX;
        if (i < nf) faceMat[i] = m;
      }
      // A short list repeats its last entry: 12 faces with a single index all get that material.
      for (size_t i = ni; i < nf && ni > 0; ++i) faceMat[i] = faceMat[ni - 1];
      for (auto& c : ml->children) {
        // Children beyond the stated count are ignored, so matCount never exceeds nm.
        if (matCount >= nm) break;
        XMaterial m;
        if (c->type == "Material") {
          if (!ReadMaterial(*c, &m)) return Fail("bad material");
        } else if (c->type == "#ref" && !c->strs.empty()) {
          auto it = named_.find(c->strs[0]);
          if (it == named_.end()) return Fail("unknown material");
          m = it->second;
        } else {
          continue;
        }
        out_->materials.push_back(m);
        ++matCount;
      }
      // Missing definitions stand as plain white materials, as a viewer would show them.
      for (; matCount < nm; ++matCount) out_->materials.push_back(XMaterial());
    }
    // A mesh without materials still gets one, so every stored faceMaterial value names an entry
    // in the list.
    if (matCount == 0) {
      out_->materials.push_back(XMaterial());
      matCount = 1;
    }
    // Waits until matCount is final. With 2 materials, an index of 2 or UINT32_MAX becomes 0.
    for (auto& m : faceMat)
      if (m >= matCount) m = 0;

    bool hasNormals = !normals.empty();
    // The first vertices decide whether the model has normals. A later mesh that differs turns
    // them off, and they stay off because any mesh with normals then differs again.
    if (!out_->positions.empty() && hasNormals != out_->hasNormals) hasNormals = out_->hasNormals = false;
    else out_->hasNormals = hasNormals;
    out_->hasUVs = out_->hasUVs || !uvs.empty();

    // One output vertex per (position, normal) pair used by the faces.
    std::unordered_map<uint64_t, uint32_t> made;
    // The inverse transpose keeps normals at right angles to surfaces under uneven scaling, where
    // the plain matrix would tilt them.
    Matrix normalM = Transpose(Inverse(world));
    // Returns the output index for a pair, making the vertex on first use. Position 5 with normal
    // 2 has the key 0x500000002. A cube's 8 corners with 6 face normals become 24 vertices.
    auto vertexOf = [&](uint32_t vi, uint32_t ni) -> uint32_t {
      uint64_t key = (static_cast<uint64_t>(vi) << 32) | ni;
      auto it = made.find(key);
      if (it != made.end()) return it->second;
      uint32_t id = static_cast<uint32_t>(out_->positions.size());
      out_->positions.push_back(TransformCoord(pos[vi], world));
      out_->normals.push_back(hasNormals ? Normalize(TransformNormal(normals[ni], normalM)) : Vec3{});
      // All three arrays grow together, with zeros standing in for missing data, so one index
      // serves them all.
      out_->uvs.push_back(uvs.empty() ? Vec2{} : uvs[vi]);
      made.emplace(key, id);
      return id;
    };
    for (size_t f = 0; f < nf; ++f) {
      const auto& face = faces[f];
      // Splits a face into a fan around corner 0: a quad gives 0,1,2 and 0,2,3.
      for (size_t k = 2; k < face.size(); ++k) {
        if (out_->indices.size() + 3 > kMaxElements * 3) return Fail("too many faces");
        size_t corner[3] = {0, k - 1, k};
        for (size_t c : corner) {
          // Without normals every corner uses 0, so vertices are shared by position alone.
          uint32_t ni = hasNormals ? normalFaces[f][c] : 0;
          out_->indices.push_back(vertexOf(face[c], ni));
        }
        out_->faceMaterial.push_back(matBase + faceMat[f]);
      }
    }
    return true;
  }

  XModel* out_;
  std::string* error_;
  std::map<std::string, XMaterial> named_;
};

}  // namespace

// The 16-byte header is "xof ", a version, the form and a float size; the version and float size
// are not examined. A null error is allowed. On failure out is left empty, even if some meshes had
// already been added.
bool ParseXText(const char* data, size_t size, XModel* out, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  *out = XModel();
  if (size < 16 || std::memcmp(data, "xof ", 4) != 0) { *error = "not a .x file"; return false; }
  if (std::memcmp(data + 8, "txt ", 4) != 0) { *error = "only the text form is read"; return false; }
  Reader reader(data + 16, size - 16);
  Node root;
  if (!reader.Top(&root, error)) return false;
  Builder b(out, error);
  b.CollectMaterials(root);
  for (auto& c : root.children)
    if (!b.Walk(*c, Matrix::Identity(), 0)) { *out = XModel(); return false; }
  if (out->indices.empty()) { *error = "no faces"; *out = XModel(); return false; }
  // Model-wide normals only when every mesh had them.
  if (!out->hasNormals)
    for (auto& n : out->normals) n = Vec3{};
  return true;
}

}  // namespace plat::xmesh
