// Draws every picture and texture of the game into <data>/image and <data>/material.
// Usage: tarvel_gen_pictures <program folder> <ttf font>
// Screen pictures are keyed on pure red (transparent); the road and wall textures are
// keyed on opaque black, so nothing visible in them is pure black.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gen_common.h"

using gen::Image;
using gen::kKeyRed;
using gen::kPi;
using gen::Rgba;

namespace {

std::string g_dir;
int g_failures = 0;

void Png(const std::string& rel, const Image& img) {
  if (!gen::WritePng(g_dir + "/" + rel, img)) ++g_failures, std::fprintf(stderr, "cannot write %s\n", rel.c_str());
}
void Bmp(const std::string& rel, const Image& img) {
  if (!gen::WriteBmp24(g_dir + "/" + rel, img)) ++g_failures, std::fprintf(stderr, "cannot write %s\n", rel.c_str());
}

Rgba Shade(Rgba c, float f) {
  auto ch = [&](uint8_t v) { return uint8_t(std::clamp(v * f, 1.0f, 255.0f)); };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// Never pure black (the key of the road and wall textures) nor pure red (the pictures' key).
Rgba Safe(Rgba c) {
  if (c.r == 0 && c.g == 0 && c.b == 0) c = {8, 8, 8, 255};
  if (c.r == 255 && c.g == 0 && c.b == 0) c = {250, 10, 10, 255};
  return c;
}

void Speckle(Image& img, Rgba base, float amount, uint32_t seed) {
  gen::Rng rng(seed);
  for (auto& p : img.px) p = Safe(Shade(base, 1.0f + amount * rng.Signed()));
}

// ------------------------------------------------------------------ road and walls
// Texture u runs along the piece, v across it (v 1 at the +18 edge): rows are across.
void Roads() {
  const int S = 256;
  struct Kind {
    Rgba base;
    float grain;
  } kinds[5] = {{{92, 92, 96, 255}, 0.10f},    // asphalt
                {{196, 170, 112, 255}, 0.18f},  // sand
                {{190, 220, 240, 255}, 0.06f},  // ice
                {{70, 52, 96, 255}, 0.10f},     // thunder zone
                {{104, 128, 110, 255}, 0.08f}};  // wind
  for (int k = 0; k < 5; ++k) {
    Image img(S, S, kinds[k].base);
    Speckle(img, kinds[k].base, kinds[k].grain, 500 + k);
    Rgba line{236, 236, 230, 255};
    if (k == 1) line = {245, 240, 220, 255};
    img.FillRect(0, 6, S, 14, line);            // edge lines
    img.FillRect(0, S - 14, S, S - 6, line);
    if (k != 2) img.FillRect(0, S / 2 - 3, S / 2, S / 2 + 3, line);  // centre dash
    gen::Rng rng(600 + k);
    if (k == 1)
      for (int i = 0; i < 40; ++i) {  // ripples of blown sand
        float y = 20 + rng.Uniform() * (S - 40), x = rng.Uniform() * S;
        img.Line(x, y, x + 40, y + 3, 2, Shade(kinds[k].base, 0.85f));
      }
    if (k == 2)
      for (int i = 0; i < 14; ++i) {  // cracks in the ice
        float x = rng.Uniform() * S, y = 20 + rng.Uniform() * (S - 40);
        for (int j = 0; j < 4; ++j) {
          float nx = x + rng.Signed() * 30, ny = y + rng.Signed() * 30;
          img.Line(x, y, nx, ny, 1.5f, {245, 252, 255, 255});
          x = nx, y = ny;
        }
      }
    if (k == 3) {  // yellow zigzag bolts
      for (int b = 0; b < 2; ++b) {
        float x = 30 + b * 128;
        std::vector<std::pair<float, float>> pts = {{x, 40},  {x + 40, 40},  {x + 25, 110}, {x + 55, 110},
                                                    {x + 5, 216}, {x + 15, 140}, {x - 10, 140}};
        img.FillPolygon(pts, {250, 220, 40, 255});
      }
    }
    if (k == 4)
      for (int i = 0; i < 3; ++i) {  // white streaks across the road
        float y = 50 + i * 70;
        img.Line(20, y, 236, y - 20, 4, {235, 240, 235, 255});
        img.Line(200, y - 40, 236, y - 20, 4, {235, 240, 235, 255});
      }
    char name[32];
    std::snprintf(name, sizeof name, "image/road%03d.png", k + 1);
    Png(name, img);
  }
  Rgba walls[5] = {{170, 170, 165, 255}, {200, 175, 125, 255}, {170, 205, 230, 255}, {60, 60, 70, 255}, {90, 140, 80, 255}};
  for (int k = 0; k < 5; ++k) {
    Image img(S, 64, walls[k]);
    Speckle(img, walls[k], 0.08f, 700 + k);
    // a striped kerb along the top of the wall, in the surface's colours
    Rgba a = k == 3 ? Rgba{240, 210, 30, 255} : Rgba{220, 40, 40, 255}, b{240, 240, 240, 255};
    for (int x = 0; x < S; ++x)
      for (int y = 0; y < 14; ++y) img.at(x, y) = ((x / 32) % 2) ? b : a;
    for (int x = 0; x < S; x += 64) img.FillRect(x, 14, x + 3, 64, Shade(walls[k], 0.7f));
    char name[32];
    std::snprintf(name, sizeof name, "image/wall%03d.png", k + 1);
    Png(name, img);
  }
}

// ------------------------------------------------------------------ heads-up display
void Hud(gen::Font& font) {
  // Dial: 500 x 300 used. The race pivots the needle at (974.5, 139.5) on screen with the
  // dial's middle (250, 150) at (960, 90), both scaled by 0.6: the hub sits at
  // (250 + 14.5 / 0.6, 150 + 49.5 / 0.6) = (274.2, 232.5) in the picture.
  Image m(512, 512, kKeyRed);
  const float hx = 274.17f, hy = 232.5f, R = 205;
  m.FillCircle(hx, hy, R + 8, {70, 70, 78, 255});
  m.FillCircle(hx, hy, R, {28, 30, 36, 255});
  // keep the face inside the used area
  m.FillRect(0, 300, 512, 512, kKeyRed);
  m.FillRect(500, 0, 512, 512, kKeyRed);
  // speed = spoken km/h / 20; needle angle = speed * 0.3 / 2.5 - 0.6 pi from upright
  for (int kmh = 0; kmh <= 600; kmh += 20) {
    double a = kmh / 20.0 * 0.3 / 2.5 - 0.6 * kPi;
    float sx = float(std::sin(a)), sy = float(-std::cos(a));
    bool major = kmh % 100 == 0;
    float r0 = major ? R - 28 : R - 16;
    m.Line(hx + sx * r0, hy + sy * r0, hx + sx * (R - 4), hy + sy * (R - 4), major ? 5 : 2,
           kmh >= 400 ? Rgba{240, 70, 50, 255} : Rgba{235, 235, 235, 255});
    if (major) {
      std::string t = std::to_string(kmh);
      int w = font.Measure(t, 26);
      m.Set(0, 0, kKeyRed);
      font.Draw(m, t, int(hx + sx * (R - 52) - w / 2), int(hy + sy * (R - 52) + 9), 26, {235, 235, 235, 255});
    }
  }
  font.Draw(m, "km/h", int(hx - 30), int(hy + 55), 22, {200, 200, 200, 255});
  m.FillCircle(hx, hy, 14, {200, 200, 205, 255});  // the hub the needle turns on
  Png("image/meter.png", m);
  // Needle: 64 x 294 used, its foot's middle (32, 294) is the pivot, pointing up.
  Image n(64, 512, kKeyRed);
  n.FillPolygon({{26, 294}, {38, 294}, {34, 20}, {30, 20}}, {250, 120, 20, 255});
  n.FillCircle(32, 282, 10, {230, 230, 235, 255});
  n.FillRect(0, 294, 64, 512, kKeyRed);
  Png("image/meterhari.png", n);
  // Start signals: 500 x 300 used; three lamps, red lit one by one, then all green.
  for (int step = 0; step < 4; ++step) {
    Image s(512, 512, kKeyRed);
    s.FillRect(40, 70, 460, 230, {40, 40, 46, 255});
    s.FillRect(48, 78, 452, 222, {58, 58, 66, 255});
    for (int l = 0; l < 3; ++l) {
      float cx = 120 + l * 130.f, cy = 150;
      Rgba off{70, 30, 30, 255}, red{235, 30, 25, 255}, green{40, 230, 70, 255};
      Rgba c = step == 3 ? green : (l <= step ? red : off);
      s.FillCircle(cx, cy, 52, {25, 25, 28, 255});
      s.FillCircle(cx, cy, 44, c);
    }
    s.FillRect(240, 230, 260, 300, {50, 50, 56, 255});
    Png("image/signal" + std::to_string(step) + ".png", s);
  }
}

const Rgba kCarColours[8] = {{230, 40, 40, 255},  {40, 90, 230, 255},   {250, 210, 40, 255}, {40, 180, 70, 255},
                             {245, 245, 245, 255}, {150, 60, 200, 255}, {250, 140, 30, 255}, {40, 200, 210, 255}};

void CarIcons() {
  // The minimap icons: a car seen from above, 16 x 16; red around it is transparent.
  for (int i = 0; i < 8; ++i) {
    Image img(16, 16, kKeyRed);
    Rgba c = Safe(kCarColours[i]);
    if (i == 0) c = {235, 30, 60, 255};  // the player's red must stay clear of the key
    img.FillRect(4, 1, 12, 15, {20, 20, 24, 255});
    img.FillRect(5, 2, 11, 14, c);
    img.FillRect(6, 5, 10, 8, {160, 210, 240, 255});
    Bmp("image/car" + std::to_string(i + 1) + ".bmp", img);
  }
}

// A side view of a car in 150 x 100, for the main menu's parade.
void MenuCars() {
  for (int k = 0; k < 3; ++k) {
    Image img(256, 128, kKeyRed);
    Rgba body = Safe(kCarColours[k == 0 ? 1 : k == 1 ? 2 : 3]);
    img.FillPolygon({{8, 70}, {18, 52}, {50, 48}, {70, 26}, {112, 24}, {130, 46}, {146, 52}, {146, 76}, {8, 78}}, body);
    img.FillPolygon({{56, 48}, {74, 30}, {96, 30}, {96, 48}}, {170, 215, 245, 255});
    img.FillPolygon({{102, 48}, {102, 30}, {110, 30}, {124, 48}}, {170, 215, 245, 255});
    img.FillRect(140, 56, 146, 62, {250, 240, 170, 255});  // headlamp, facing left as it drives
    img.FillRect(8, 58, 14, 64, {200, 30, 30, 255});
    for (float cx : {36.f, 118.f}) {
      img.FillCircle(cx, 80, 15, {30, 30, 34, 255});
      img.FillCircle(cx, 80, 7, {180, 180, 190, 255});
    }
    // drives to the left: flip so the nose points left
    Image flip(256, 128, kKeyRed);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 150; ++x) flip.at(x, y) = img.at(149 - x, y);
    Bmp("image/menu_car" + std::to_string(k + 1) + ".bmp", flip);
  }
}

// Title pictures: the game draws the top-left W x H/6 of them scaled by 0.7 from about
// (0.07 W, 0.035 H), and the first text line starts at y 100. So the band is short enough to
// end above that line (74 picture rows on a 1024-high window) and the rest is transparent
// red. 2048 x 256 covers every window up to 2048 x 1536.
void Title(gen::Font& font, const std::string& rel, const std::string& text, Rgba c, bool png = false) {
  Image img(2048, 256, kKeyRed);
  int px = 46;
  int w = font.Measure(text, px);
  img.FillRect(0, 0, w + 40, px + 20, {20, 30, 70, 255});
  img.FillRect(0, px + 16, w + 40, px + 20, c);
  font.Draw(img, text, 20, px + 4, px, c);
  if (png) Png(rel, img);
  else Bmp(rel, img);
}

void Titles(gen::Font& font) {
  Title(font, "image/menu_title.bmp", "ターベル２　メインメニュー", {250, 220, 60, 255});
  Title(font, "image/gameover_title.bmp", "ゲームオーバー", {240, 90, 70, 255});
  Title(font, "image/corse_info.bmp", "コース情報", {120, 220, 250, 255});
  Title(font, "image/onsei_title.bmp", "音声確認・音量設定", {140, 240, 140, 255});
  Title(font, "image/option_title.bmp", "オプション", {250, 180, 80, 255});
  Title(font, "image/mode_title.bmp", "モード選択", {200, 160, 250, 255});
  Title(font, "image/netvs_title.bmp", "ネット対戦", {120, 220, 250, 255});
  // Pictures the game names with its own extension; they hold PNG data.
  Title(font, "image/mode_net_record.zpg", "対戦の記録", {250, 220, 60, 255}, true);
  Title(font, "image/mode_help.zpg", "ヘルプ", {250, 220, 60, 255}, true);
  Title(font, "image/cat1.zpg", "ヘルプ", {250, 220, 60, 255}, true);
}

// ------------------------------------------------------------------ model textures
void Boxes(gen::Font& font) {
  struct Box {
    const char* file;
    Rgba bg;
    const char* mark;
  } boxes[] = {{"box_kaihuku.PNG", {60, 190, 90, 255}, "修"},    {"box_kaihukudamage.PNG", {60, 150, 90, 255}, "？"},
               {"box_speed.PNG", {50, 130, 230, 255}, "速"},     {"box_speeddown.PNG", {120, 80, 60, 255}, "損"},
               {"box_missile.PNG", {230, 120, 40, 255}, "弾"},   {"box_oile.PNG", {90, 70, 40, 255}, "油"},
               {"box_spin.PNG", {170, 60, 170, 255}, "回"}};
  for (auto& b : boxes) {
    Image img(128, 128, b.bg);
    img.FillRect(0, 0, 128, 8, {245, 245, 245, 255});
    img.FillRect(0, 120, 128, 128, {245, 245, 245, 255});
    img.FillRect(0, 0, 8, 128, {245, 245, 245, 255});
    img.FillRect(120, 0, 128, 128, {245, 245, 245, 255});
    int w = font.Measure(b.mark, 84);
    font.Draw(img, b.mark, 64 - w / 2, 96, 84, {250, 250, 250, 255});
    Png(std::string("material/") + b.file, img);
  }
}

void Ground() {
  // field.png and its variants: "y" dry autumn, "g" gravel, "n" night
  struct V {
    const char* name;
    Rgba base;
    Rgba fleck;
  } vs[] = {{"field.png", {70, 140, 60, 255}, {110, 170, 80, 255}},
            {"yfield.png", {170, 150, 70, 255}, {200, 180, 100, 255}},
            {"gfield.png", {120, 120, 115, 255}, {160, 160, 150, 255}},
            {"nfield.png", {20, 36, 30, 255}, {36, 56, 44, 255}}};
  int seed = 800;
  for (auto& v : vs) {
    Image img(256, 256, v.base);
    Speckle(img, v.base, 0.12f, seed++);
    gen::Rng rng(seed++);
    for (int i = 0; i < 300; ++i) img.FillCircle(rng.Uniform() * 256, rng.Uniform() * 256, 1.5f, v.fleck);
    Png(std::string("material/") + v.name, img);
  }
}

void Scenery(gen::Font& font) {
  // The sign board: the race writes the section's name on it in white, three characters
  // a line from (30, 30), 150 pixels high.
  Image sign(512, 512, {20, 110, 60, 255});
  sign.FillRect(0, 0, 512, 10, {240, 240, 240, 255});
  sign.FillRect(0, 502, 512, 512, {240, 240, 240, 255});
  sign.FillRect(0, 0, 10, 512, {240, 240, 240, 255});
  sign.FillRect(502, 0, 512, 512, {240, 240, 240, 255});
  Png("material/hyousiki.png", sign);
  // The start banner.
  Image start(512, 128, {240, 240, 240, 255});
  for (int y = 0; y < 128; y += 32)
    for (int x = 0; x < 512; x += 32)
      if (((x + y) / 32) % 2) start.FillRect(x, y, x + 32, y + 32, {30, 30, 34, 255});
  start.FillRect(96, 24, 416, 104, {200, 30, 40, 255});
  int w = font.Measure("スタート", 64);
  font.Draw(start, "スタート", 256 - w / 2, 88, 64, {250, 250, 250, 255});
  Png("material/start.png", start);
  // Bark and leaves for the trees.
  Image bark(64, 64, {110, 80, 50, 255});
  Speckle(bark, {110, 80, 50, 255}, 0.15f, 900);
  Png("material/bark.png", bark);
  Image leaf(128, 128, {40, 120, 50, 255});
  Speckle(leaf, {40, 120, 50, 255}, 0.25f, 901);
  Png("material/leaf.png", leaf);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program folder> <font>\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  gen::Font font(argv[2]);
  if (!font.ok()) {
    std::fprintf(stderr, "cannot open the font %s\n", argv[2]);
    return 1;
  }
  Roads();
  Hud(font);
  CarIcons();
  MenuCars();
  Titles(font);
  Boxes(font);
  Ground();
  Scenery(font);
  return g_failures ? 1 : 0;
}
