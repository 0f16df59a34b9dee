// Writes every .x model of the game, in the text form, into <data>/material.
// Usage: tarvel_gen_models <program folder>
// Models face +z (a heading h points along (sin h, 0, cos h)), stand on y = 0, and use
// flat-shaded faces; each material is one subset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gen_common.h"

using gen::kPi;

namespace {

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Norm(V3 a) {
  float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? a * (1.0f / l) : V3{0, 1, 0};
}

struct Material {
  float r, g, b, a;
  float power;
  float sr, sg, sb;
  float er, eg, eb;
  std::string texture;
};

struct Mesh {
  std::vector<V3> pos, nrm;
  std::vector<std::pair<float, float>> uv;
  std::vector<std::vector<int>> faces;
  std::vector<int> faceMat;
  std::vector<Material> mats;

  int AddMat(Material m) {
    mats.push_back(m);
    return int(mats.size()) - 1;
  }
  // A polygon with its own vertices; corners in clockwise order seen from outside (the
  // device culls counter-clockwise faces in its left-handed view).
  void Poly(int mat, const std::vector<V3>& p, const std::vector<std::pair<float, float>>& t = {}) {
    V3 n = Norm(Cross(p[1] - p[0], p[2] - p[0]));
    std::vector<int> f;
    for (size_t i = 0; i < p.size(); ++i) {
      f.push_back(int(pos.size()));
      pos.push_back(p[i]);
      nrm.push_back(n);
      uv.push_back(i < t.size() ? t[i] : std::pair<float, float>{0, 0});
    }
    faces.push_back(f);
    faceMat.push_back(mat);
  }
  // As Poly, but turned so that its normal points along `out`.
  void PolyOut(int mat, std::vector<V3> p, V3 out, std::vector<std::pair<float, float>> t = {}) {
    V3 n = Cross(p[1] - p[0], p[2] - p[0]);
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) {
      std::reverse(p.begin(), p.end());
      std::reverse(t.begin(), t.end());
    }
    Poly(mat, p, t);
  }
  void Quad(int mat, V3 a, V3 b, V3 c, V3 d, float u = 1, float v = 1) {
    Poly(mat, {a, b, c, d}, {{0, v}, {0, 0}, {u, 0}, {u, v}});
  }
  // An axis-aligned box from its minimum and maximum corners.
  void Box(int mat, V3 lo, V3 hi, int texMat = -1) {
    V3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
               {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    int m = texMat >= 0 ? texMat : mat;
    Quad(m, c[0], c[3], c[2], c[1]);  // front (-z)
    Quad(m, c[5], c[6], c[7], c[4]);  // back (+z)
    Quad(m, c[4], c[7], c[3], c[0]);  // left (-x)
    Quad(m, c[1], c[2], c[6], c[5]);  // right (+x)
    Quad(m, c[3], c[7], c[6], c[2]);  // top
    Quad(mat, c[4], c[0], c[1], c[5]);  // bottom
  }
  // A cylinder along an axis from a to b with n sides and caps.
  void Cylinder(int mat, V3 a, V3 b, float r0, float r1, int n, bool caps = true) {
    V3 ax = Norm(b - a);
    V3 ref = std::fabs(ax.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 u = Norm(Cross(ax, ref)), w = Cross(u, ax);
    std::vector<V3> ra, rb;
    for (int i = 0; i < n; ++i) {
      float t = float(2 * kPi * i / n);
      V3 d = u * std::cos(t) + w * std::sin(t);
      ra.push_back(a + d * r0);
      rb.push_back(b + d * r1);
    }
    for (int i = 0; i < n; ++i) {
      int j = (i + 1) % n;
      float tm = float(2 * kPi * (i + 0.5) / n);
      V3 out = u * std::cos(tm) + w * std::sin(tm);
      if (r1 > 0)
        PolyOut(mat, {ra[i], rb[i], rb[j], ra[j]}, out,
                {{float(i) / n, 1}, {float(i) / n, 0}, {float(i + 1) / n, 0}, {float(i + 1) / n, 1}});
      else PolyOut(mat, {ra[i], b, ra[j]}, out);
    }
    if (caps) {
      PolyOut(mat, ra, ax * -1.0f);
      if (r1 > 0) PolyOut(mat, rb, ax);
    }
  }
  // A double-sided textured board.
  void Board(int mat, V3 a, V3 b, V3 c, V3 d) {
    Quad(mat, a, b, c, d);
    Quad(mat, d, c, b, a, 1, 1);
  }

  bool Write(const std::string& path, const std::string& frame) const {
    std::string s = "xof 0303txt 0032\n\n";
    for (size_t i = 0; i < mats.size(); ++i) {
      const Material& m = mats[i];
      char buf[512];
      std::snprintf(buf, sizeof buf,
                    "Material Mat%zu {\n %.3f;%.3f;%.3f;%.3f;;\n %.1f;\n %.3f;%.3f;%.3f;;\n %.3f;%.3f;%.3f;;\n", i,
                    m.r, m.g, m.b, m.a, m.power, m.sr, m.sg, m.sb, m.er, m.eg, m.eb);
      s += buf;
      if (!m.texture.empty()) s += " TextureFilename {\n  \"" + m.texture + "\";\n }\n";
      s += "}\n\n";
    }
    s += "Frame " + frame + " {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n";
    s += " Mesh " + frame + "Mesh {\n  " + std::to_string(pos.size()) + ";\n";
    char buf[160];
    for (size_t i = 0; i < pos.size(); ++i) {
      std::snprintf(buf, sizeof buf, "  %.4f;%.4f;%.4f;%s\n", pos[i].x, pos[i].y, pos[i].z, i + 1 < pos.size() ? "," : ";");
      s += buf;
    }
    auto faceList = [&](std::string& out) {
      out += "  " + std::to_string(faces.size()) + ";\n";
      for (size_t i = 0; i < faces.size(); ++i) {
        out += "  " + std::to_string(faces[i].size()) + ";";
        for (size_t k = 0; k < faces[i].size(); ++k) out += (k ? "," : "") + std::to_string(faces[i][k]);
        out += i + 1 < faces.size() ? ";,\n" : ";;\n";
      }
    };
    faceList(s);
    s += "  MeshNormals {\n  " + std::to_string(nrm.size()) + ";\n";
    for (size_t i = 0; i < nrm.size(); ++i) {
      std::snprintf(buf, sizeof buf, "  %.4f;%.4f;%.4f;%s\n", nrm[i].x, nrm[i].y, nrm[i].z, i + 1 < nrm.size() ? "," : ";");
      s += buf;
    }
    faceList(s);
    s += "  }\n  MeshTextureCoords {\n  " + std::to_string(uv.size()) + ";\n";
    for (size_t i = 0; i < uv.size(); ++i) {
      std::snprintf(buf, sizeof buf, "  %.4f;%.4f;%s\n", uv[i].first, uv[i].second, i + 1 < uv.size() ? "," : ";");
      s += buf;
    }
    s += "  }\n  MeshMaterialList {\n  " + std::to_string(mats.size()) + ";\n  " + std::to_string(faces.size()) + ";\n";
    for (size_t i = 0; i < faces.size(); ++i) s += "  " + std::to_string(faceMat[i]) + (i + 1 < faces.size() ? ",\n" : ";\n");
    for (size_t i = 0; i < mats.size(); ++i) s += "  {Mat" + std::to_string(i) + "}\n";
    s += "  }\n }\n}\n";
    return gen::WriteBytes(path, s.data(), s.size());
  }
};

Material Col(float r, float g, float b, std::string tex = "", float power = 20, float specular = 0.3f) {
  return {r, g, b, 1.0f, power, specular, specular, specular, 0, 0, 0, tex};
}
Material Glow(float r, float g, float b) { return {r, g, b, 1.0f, 10, 0, 0, 0, r, g, b, ""}; }

std::string g_dir;
int g_failures = 0;
void Save(const Mesh& m, const std::string& file, const std::string& frame) {
  if (!m.Write(g_dir + "/material/" + file, frame)) ++g_failures, std::fprintf(stderr, "cannot write %s\n", file.c_str());
}

// A share of a material's own colour that it gives off whatever the light: the race has one
// directional light and no ambient, so a car facing away from it would be a black shape.
Material SelfLit(Material m, float share = 0.4f) {
  m.er = m.r * share;
  m.eg = m.g * share;
  m.eb = m.b * share;
  return m;
}

// A small sports car, 3.6 wide, 7.2 long, nose toward +z.
Mesh Car(float r, float g, float b) {
  Mesh m;
  int body = m.AddMat(SelfLit(Col(r, g, b, "", 40, 0.6f)));
  int glass = m.AddMat(SelfLit(Col(0.35f, 0.5f, 0.65f, "", 60, 0.8f)));
  int tyre = m.AddMat(SelfLit(Col(0.08f, 0.08f, 0.09f)));
  int rim = m.AddMat(SelfLit(Col(0.7f, 0.7f, 0.72f, "", 50, 0.7f)));
  int lamp = m.AddMat(Glow(1.0f, 0.95f, 0.7f));
  int tail = m.AddMat(Glow(0.9f, 0.1f, 0.1f));
  m.Box(body, {-1.8f, 0.45f, -3.6f}, {1.8f, 1.25f, 3.6f});        // lower body
  // cabin: a tapered block with glass sides
  V3 c0{-1.5f, 1.25f, -1.6f}, c1{1.5f, 1.25f, -1.6f}, c2{1.5f, 1.25f, 1.4f}, c3{-1.5f, 1.25f, 1.4f};
  V3 t0{-1.25f, 2.1f, -1.0f}, t1{1.25f, 2.1f, -1.0f}, t2{1.25f, 2.1f, 0.6f}, t3{-1.25f, 2.1f, 0.6f};
  m.PolyOut(glass, {c3, t3, t2, c2}, {0, 0.5f, 1});   // windscreen
  m.PolyOut(glass, {c1, t1, t0, c0}, {0, 0.5f, -1});  // rear window
  m.PolyOut(glass, {c0, t0, t3, c3}, {-1, 0.2f, 0});  // left
  m.PolyOut(glass, {c2, t2, t1, c1}, {1, 0.2f, 0});   // right
  m.PolyOut(body, {t0, t1, t2, t3}, {0, 1, 0});       // roof
  m.Box(body, {-1.7f, 1.25f, 2.9f}, {1.7f, 1.35f, 3.5f});          // bonnet lip
  m.Box(lamp, {-1.5f, 0.8f, 3.6f}, {-0.9f, 1.1f, 3.65f});
  m.Box(lamp, {0.9f, 0.8f, 3.6f}, {1.5f, 1.1f, 3.65f});
  m.Box(tail, {-1.5f, 0.8f, -3.65f}, {-0.9f, 1.05f, -3.6f});
  m.Box(tail, {0.9f, 0.8f, -3.65f}, {1.5f, 1.05f, -3.6f});
  m.Box(body, {-1.7f, 1.4f, -3.6f}, {1.7f, 1.55f, -3.1f});         // rear wing
  for (float x : {-1.85f, 1.85f})
    for (float z : {-2.3f, 2.3f}) {
      float s = x < 0 ? -1 : 1;
      m.Cylinder(tyre, {x - s * 0.25f, 0.55f, z}, {x + s * 0.25f, 0.55f, z}, 0.55f, 0.55f, 12);
      m.Cylinder(rim, {x + s * 0.25f, 0.55f, z}, {x + s * 0.27f, 0.55f, z}, 0.3f, 0.3f, 8);
    }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  const float colours[8][3] = {{0.9f, 0.12f, 0.12f}, {0.15f, 0.35f, 0.9f},  {0.98f, 0.82f, 0.15f}, {0.15f, 0.7f, 0.25f},
                               {0.95f, 0.95f, 0.95f}, {0.6f, 0.25f, 0.8f},  {0.98f, 0.55f, 0.12f}, {0.15f, 0.78f, 0.82f}};
  for (int i = 0; i < 8; ++i) Save(Car(colours[i][0], colours[i][1], colours[i][2]), "car" + std::to_string(i + 1) + ".X", "Car");
  {
    Mesh t;  // a pine: trunk and three cones of leaves
    int bark = t.AddMat(Col(0.55f, 0.4f, 0.28f, "bark.png"));
    int leaf = t.AddMat(Col(0.3f, 0.65f, 0.3f, "leaf.png"));
    t.Cylinder(bark, {0, 0, 0}, {0, 4, 0}, 0.7f, 0.5f, 8);
    t.Cylinder(leaf, {0, 3, 0}, {0, 9, 0}, 4.5f, 0, 10);
    t.Cylinder(leaf, {0, 6, 0}, {0, 12, 0}, 3.5f, 0, 10);
    t.Cylinder(leaf, {0, 9, 0}, {0, 15, 0}, 2.5f, 0, 10);
    Save(t, "tree.x", "Tree");
  }
  {
    Mesh s;  // the section sign: a board on two posts beside and over the road
    int post = s.AddMat(Col(0.6f, 0.6f, 0.62f, "", 40, 0.5f));
    int board = s.AddMat(Col(1, 1, 1, "hyousiki.png"));
    s.Box(post, {-12.4f, 0, -0.3f}, {-11.8f, 16, 0.3f});
    s.Box(post, {11.8f, 0, -0.3f}, {12.4f, 16, 0.3f});
    s.Board(board, {-11, 8, 0}, {-11, 16, 0}, {11, 16, 0}, {11, 8, 0});
    Save(s, "hyousiki2.x", "Sign");
  }
  {
    Mesh b;  // the item box: its picture on every face, floating a little above the road
    int face = b.AddMat(Col(1, 1, 1, "box_kaihuku.PNG"));
    b.Box(face, {-2, 0.5f, -2}, {2, 4.5f, 2}, face);
    Save(b, "box_item.x", "ItemBox");
  }
  {
    Mesh m;  // missile
    int hull = m.AddMat(Col(0.85f, 0.85f, 0.88f, "", 50, 0.7f));
    int nose = m.AddMat(Col(0.9f, 0.2f, 0.15f));
    int flame = m.AddMat(Glow(1.0f, 0.6f, 0.1f));
    m.Cylinder(hull, {0, 1, -2}, {0, 1, 1.5f}, 0.4f, 0.4f, 10);
    m.Cylinder(nose, {0, 1, 1.5f}, {0, 1, 2.5f}, 0.4f, 0, 10);
    m.Cylinder(flame, {0, 1, -2}, {0, 1, -2.8f}, 0.3f, 0, 8);
    m.Box(hull, {-1.0f, 0.95f, -2}, {1.0f, 1.05f, -1.2f});
    m.Box(hull, {-0.05f, 0.4f, -2}, {0.05f, 1.6f, -1.2f});
    Save(m, "misairu.x", "Missile");
  }
  {
    Mesh l;  // laser: a glowing bolt
    int core = l.AddMat(Glow(0.3f, 1.0f, 0.4f));
    l.Cylinder(core, {0, 1.2f, -3}, {0, 1.2f, 3}, 0.25f, 0.25f, 8);
    Save(l, "Lazer.x", "Laser");
  }
  {
    Mesh o;  // oil slick: a flat dark pool on the road
    int oil = o.AddMat(Col(0.1f, 0.08f, 0.12f, "", 80, 0.9f));
    std::vector<V3> ring;
    for (int i = 0; i < 16; ++i) {
      float t = float(-2 * kPi * i / 16), r = 3.0f + 0.6f * std::sin(3.0f * t);
      ring.push_back({r * std::cos(t), 0.05f, r * std::sin(t)});
    }
    o.PolyOut(oil, ring, {0, 1, 0});
    Save(o, "oile.x", "Oil");
  }
  {
    Mesh t;  // thunder: a zigzag bolt from the sky onto the car
    int bolt = t.AddMat(Glow(1.0f, 0.95f, 0.3f));
    V3 pts[] = {{0, 40, 0}, {3, 30, 0}, {-2, 22, 0}, {2, 12, 0}, {-1, 5, 0}, {0, 0, 0}};
    for (int i = 0; i < 5; ++i) t.Cylinder(bolt, pts[i], pts[i + 1], 0.5f, 0.5f, 6);
    Save(t, "thunder.x", "Thunder");
  }
  {
    Mesh s;  // start gate: two posts and a banner across a road that runs along z
    int post = s.AddMat(Col(0.8f, 0.8f, 0.82f, "", 40, 0.5f));
    int banner = s.AddMat(Col(1, 1, 1, "start.png"));
    s.Box(post, {-20.5f, 0, -0.4f}, {-19.5f, 15, 0.4f});
    s.Box(post, {19.5f, 0, -0.4f}, {20.5f, 15, 0.4f});
    s.Board(banner, {-19.5f, 10, 0}, {-19.5f, 15, 0}, {19.5f, 15, 0}, {19.5f, 10, 0});
    Save(s, "StartPoul.x", "StartPole");
  }
  {
    Mesh f;  // ground: a wide plane that follows the player, its texture tiled
    int grass = f.AddMat(Col(1, 1, 1, "field.png", 5, 0));
    const float h = 4000, rep = 80;
    f.PolyOut(grass, {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}}, {0, 1, 0}, {{0, rep}, {0, 0}, {rep, 0}, {rep, rep}});
    Save(f, "Field.x", "Field");
  }
  {
    Mesh b;  // guide sound source: never drawn, a small ball
    int m = b.AddMat(Col(0.9f, 0.9f, 0.2f));
    b.Cylinder(m, {0, 0, 0}, {0, 1, 0}, 0.5f, 0.5f, 8);
    Save(b, "Boul.x", "Boul");
  }
  return g_failures ? 1 : 0;
}
