// Synthesises every sound effect and the music of the game into <data>/sound and <data>/bgm.
// Usage: tarvel_gen_sounds <program folder>
// Loops (engines, surfaces, box hums, turbo) are built from whole periods of their loop
// length, so they repeat without a click.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gen_common.h"

using gen::kPi;
using Buf = std::vector<float>;

namespace {

std::string g_dir;
int g_failures = 0;

double RmsDb(const Buf& b) {
  double sum = 0;
  for (float v : b) sum += double(v) * v;
  return b.empty() || sum <= 0 ? -200.0 : 10 * std::log10(sum / double(b.size()));
}

// Speech sits at about -21 dBFS in the mix. The music stays well under it (about 9 dB) so
// that the menus are heard over it at the default volumes; the sounds a player learns on the
// sound-check screen, which loop there over the next line's name, are no louder than speech
// (a sound at full gain on the 3D device comes out about 2 dB above its file's level).
constexpr double kMusicDb = -30.0;
constexpr double kCheckSoundDb = -24.0;
const char* const kCheckSounds[] = {
    "Guide.zwv",   "car1.zwv",      "EngineIce.zwv", "EngineSnd.zwv",    "EngineStart.zwv",   "car2.zwv",
    "car3.zwv",    "car4.zwv",      "car5.zwv",      "car6.zwv",         "car7.zwv",          "car8.zwv",
    "signal1.zwv", "signal2.zwv",   "crashcar.zwv",  "crash.zwv",        "carspin.zwv",       "turbo.zwv",
    "ice.zwv",     "thunder.zwv",   "oile.zwv",      "powerupwhile.zwv", "powerdownwhile.zwv", "sensercar.zwv"};

void Scale(Buf& b, double db) {
  const float g = float(std::pow(10.0, db / 20));
  for (float& v : b) v *= g;
}

void Save(const std::string& rel, const Buf& in, int rate, int bits = 16) {
  Buf b = in;
  if (rel.rfind("bgm/", 0) == 0) Scale(b, kMusicDb - RmsDb(b));
  for (const char* name : kCheckSounds)
    if (rel == std::string("sound/") + name && RmsDb(b) > kCheckSoundDb) Scale(b, kCheckSoundDb - RmsDb(b));
  if (!gen::WriteWavFloat(g_dir + "/" + rel, b, rate, bits)) {
    std::fprintf(stderr, "cannot write %s\n", rel.c_str());
    ++g_failures;
  }
}

Buf Make(double seconds, int rate) { return Buf(size_t(seconds * rate + 0.5), 0.0f); }

// Scales the buffer so its peak is `peak`.
void Normalize(Buf& b, float peak) {
  float m = 0;
  for (float v : b) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : b) v *= peak / m;
}

// Attack/decay envelope in seconds (exponential decay to the end).
float Env(double t, double len, double attack, double decay) {
  if (t < attack) return float(t / attack);
  double rest = t - attack;
  float e = float(std::exp(-rest / decay));
  double tail = len - t;
  if (tail < 0.01) e *= float(std::max(0.0, tail / 0.01));  // no step at the end
  return e;
}

// One-pole low pass run twice round a loop, so the filtered noise is itself periodic.
Buf LoopNoise(size_t n, float cutoff, int rate, uint32_t seed) {
  gen::Rng rng(seed);
  Buf white(n);
  for (float& v : white) v = rng.Signed();
  float a = float(1.0 - std::exp(-2 * kPi * cutoff / rate));
  Buf out(n);
  float y = 0;
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i = 0; i < n; ++i) {
      y += a * (white[i] - y);
      out[i] = y;
    }
  return out;
}

Buf Noise(size_t n, float cutoff, int rate, uint32_t seed) {
  gen::Rng rng(seed);
  Buf out(n);
  float a = float(1.0 - std::exp(-2 * kPi * cutoff / rate)), y = 0;
  for (float& v : out) v = (y += a * (rng.Signed() - y));
  return out;
}

// ------------------------------------------------------------------ engines
struct EngineVoice {
  int f0;              // firing frequency at the native rate, whole Hz (loop of 1 s)
  float harm[8];       // harmonic weights
  float rough;         // noise share
  int wobble;          // slow beat, whole Hz
  float grit;          // extra high noise (surfaces)
  int gritCut;
};

Buf Engine(const EngineVoice& v, int rate, uint32_t seed) {
  size_t n = size_t(rate);  // 1 s: every whole-Hz partial closes its cycle exactly
  Buf out(n, 0.0f);
  Buf rum = LoopNoise(n, 300, rate, seed);
  Buf grit = LoopNoise(n, float(v.gritCut), rate, seed * 7 + 1);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / rate;
    double s = 0;
    for (int h = 0; h < 8; ++h) s += v.harm[h] * std::sin(2 * kPi * v.f0 * (h + 1) * t + h * 0.7);
    // the uneven firing of the cylinders: a slow amplitude beat
    double am = 1.0 + 0.25 * std::sin(2 * kPi * v.wobble * t);
    out[i] = float(s * am + v.rough * rum[i] * 6.0 + v.grit * grit[i] * 8.0);
  }
  Normalize(out, 0.7f);
  return out;
}

void Engines() {
  const int rate = 11025;  // the race plays it at speed x 2000 Hz, so this is a middle speed
  EngineVoice cars[8] = {
      {82, {1.0f, 0.6f, 0.45f, 0.3f, 0.2f, 0.12f, 0.08f, 0.05f}, 0.10f, 3, 0, 2000},
      {74, {1.0f, 0.8f, 0.3f, 0.35f, 0.1f, 0.15f, 0.05f, 0.05f}, 0.14f, 4, 0, 2000},
      {96, {0.9f, 0.4f, 0.6f, 0.2f, 0.3f, 0.1f, 0.1f, 0.04f}, 0.08f, 5, 0, 2000},
      {66, {1.0f, 0.9f, 0.7f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f}, 0.16f, 2, 0, 2000},
      {88, {1.0f, 0.3f, 0.5f, 0.1f, 0.3f, 0.05f, 0.15f, 0.02f}, 0.09f, 6, 0, 2000},
      {104, {0.8f, 0.6f, 0.2f, 0.4f, 0.1f, 0.2f, 0.02f, 0.1f}, 0.07f, 7, 0, 2000},
      {70, {1.0f, 0.5f, 0.8f, 0.3f, 0.5f, 0.2f, 0.2f, 0.1f}, 0.18f, 3, 0, 2000},
      {112, {0.7f, 0.7f, 0.4f, 0.4f, 0.2f, 0.2f, 0.1f, 0.1f}, 0.06f, 8, 0, 2000},
  };
  for (int k = 0; k < 8; ++k) Save("sound/car" + std::to_string(k + 1) + ".zwv", Engine(cars[k], rate, 100 + k), rate);
  // sand: the engine labouring through grit; ice: the same engine with a hiss of spinning tyres
  EngineVoice sand = cars[0];
  sand.grit = 0.35f, sand.gritCut = 1800, sand.wobble = 9;
  Save("sound/EngineSnd.zwv", Engine(sand, rate, 201), rate);
  EngineVoice ice = cars[0];
  ice.grit = 0.25f, ice.gritCut = 4500, ice.rough = 0.04f;
  Save("sound/EngineIce.zwv", Engine(ice, rate, 202), rate);
  // waiting on the grid: a slow, lumpy idle
  EngineVoice idle = {41, {1.0f, 0.7f, 0.5f, 0.3f, 0.15f, 0.1f, 0.05f, 0.02f}, 0.12f, 2, 0, 2000};
  Save("sound/EngineStart.zwv", Engine(idle, rate, 203), rate);
}

// ------------------------------------------------------------------ short effects
void Clicks() {
  const int rate = 22050;
  Buf ok = Make(0.09, rate);
  for (size_t i = 0; i < ok.size(); ++i) {
    double t = double(i) / rate;
    double f = t < 0.04 ? 1046.5 : 1568.0;
    double tt = t < 0.04 ? t : t - 0.04;
    ok[i] = float(std::sin(2 * kPi * f * t) * Env(tt, 0.05, 0.002, 0.018));
  }
  Normalize(ok, 0.6f);
  Save("sound/ClickOK.zwv", ok, rate);
  Buf ud = Make(0.035, rate);
  for (size_t i = 0; i < ud.size(); ++i) {
    double t = double(i) / rate;
    ud[i] = float(std::sin(2 * kPi * 1760 * t) * Env(t, 0.035, 0.001, 0.008));
  }
  Normalize(ud, 0.5f);
  Save("sound/ClickUpDown.zwv", ud, rate);
  Buf ng = Make(0.18, rate);
  for (size_t i = 0; i < ng.size(); ++i) {
    double t = double(i) / rate;
    double sq = std::sin(2 * kPi * 196 * t) > 0 ? 1 : -1;
    ng[i] = float((0.6 * sq + 0.4 * std::sin(2 * kPi * 185 * t)) * Env(t, 0.18, 0.003, 0.08));
  }
  Normalize(ng, 0.5f);
  Save("sound/ClickNG.zwv", ng, rate, 8);  // the reader takes 8-bit files as well
}

void Beeps() {
  const int rate = 22050;
  Buf g = Make(0.07, rate);  // the lane guide: short, clear, easy to place left or right
  for (size_t i = 0; i < g.size(); ++i) {
    double t = double(i) / rate;
    g[i] = float((std::sin(2 * kPi * 1320 * t) + 0.3 * std::sin(2 * kPi * 2640 * t)) * Env(t, 0.07, 0.003, 0.03));
  }
  Normalize(g, 0.7f);
  Save("sound/Guide.zwv", g, rate);
  // the proximity beep is pitched by the race from 550 Hz up: its note sits at 880 Hz natively
  const int prate = 11025;
  Buf p = Make(0.05, prate);
  for (size_t i = 0; i < p.size(); ++i) {
    double t = double(i) / prate;
    double sq = std::sin(2 * kPi * 880 * t) > 0 ? 1 : -1;
    p[i] = float((0.5 * sq + 0.5 * std::sin(2 * kPi * 880 * t)) * Env(t, 0.05, 0.002, 0.02));
  }
  Normalize(p, 0.6f);
  Save("sound/sensercar.zwv", p, prate);
  Buf s1 = Make(0.45, rate), s2 = Make(1.1, rate);
  for (size_t i = 0; i < s1.size(); ++i) {
    double t = double(i) / rate;
    s1[i] = float((std::sin(2 * kPi * 523.25 * t) + 0.4 * std::sin(2 * kPi * 1046.5 * t)) * Env(t, 0.45, 0.005, 0.2));
  }
  for (size_t i = 0; i < s2.size(); ++i) {
    double t = double(i) / rate;
    s2[i] = float((std::sin(2 * kPi * 1046.5 * t) + 0.4 * std::sin(2 * kPi * 2093 * t)) * Env(t, 1.1, 0.005, 0.5));
  }
  Normalize(s1, 0.7f);
  Normalize(s2, 0.8f);
  Save("sound/signal1.zwv", s1, rate);
  Save("sound/signal2.zwv", s2, rate);
}

// A burst of filtered noise with a falling thump underneath.
Buf Impact(double len, float cutoff, double thumpHz, double decay, uint32_t seed, float ring = 0, double ringHz = 0) {
  const int rate = 22050;
  Buf b = Make(len, rate);
  Buf n = Noise(b.size(), cutoff, rate, seed);
  double ph = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / rate;
    double f = thumpHz * (1.0 + 2.0 * std::exp(-t * 30));
    ph += 2 * kPi * f / rate;
    double e = Env(t, len, 0.002, decay);
    b[i] = float(e * (n[i] * 4.0 + 0.8 * std::sin(ph)) +
                 ring * Env(t, len, 0.001, decay * 1.5) * std::sin(2 * kPi * ringHz * t) *
                     std::sin(2 * kPi * ringHz * 1.41 * t));
  }
  Normalize(b, 0.85f);
  return b;
}

Buf Sweep(double len, double f0, double f1, double decay, double vib = 0) {
  const int rate = 22050;
  Buf b = Make(len, rate);
  double ph = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / rate;
    double f = f0 * std::pow(f1 / f0, t / len) * (1 + vib * std::sin(2 * kPi * 12 * t));
    ph += 2 * kPi * f / rate;
    b[i] = float((std::sin(ph) + 0.3 * std::sin(2 * ph)) * Env(t, len, 0.004, decay));
  }
  Normalize(b, 0.7f);
  return b;
}

Buf Squeal(double len, double f, double wobble, uint32_t seed) {
  const int rate = 22050;
  Buf b = Make(len, rate);
  Buf n = Noise(b.size(), 6000, rate, seed);
  double ph = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / rate;
    double ff = f * (1 + 0.04 * std::sin(2 * kPi * wobble * t) + 0.01 * n[i]);
    ph += 2 * kPi * ff / rate;
    double e = std::min(1.0, t / 0.03) * std::min(1.0, (len - t) / 0.15);
    b[i] = float(e * (std::sin(ph) + 0.5 * std::sin(3 * ph) + 2.0 * n[i]));
  }
  Normalize(b, 0.6f);
  return b;
}

void Effects() {
  const int rate = 22050;
  Save("sound/crash.zwv", Impact(0.6, 2500, 70, 0.12, 11), rate);
  Save("sound/crashcar.zwv", Impact(0.8, 4000, 90, 0.15, 12, 0.5f, 620), rate);
  Save("sound/crashbroken.zwv", Impact(1.0, 7000, 60, 0.25, 13, 0.7f, 2400), rate);
  {
    Buf z = Impact(0.9, 8000, 55, 0.3, 14);
    for (size_t i = 0; i < z.size(); ++i) z[i] *= float(0.6 + 0.4 * std::sin(2 * kPi * 60 * double(i) / rate));
    Save("sound/crashthunder.zwv", z, rate);
  }
  {
    Buf o = Sweep(0.6, 420, 120, 0.2, 0.05);
    Buf n = Noise(o.size(), 1200, rate, 15);
    for (size_t i = 0; i < o.size(); ++i) o[i] += n[i] * 2.0f * Env(double(i) / rate, 0.6, 0.01, 0.2);
    Normalize(o, 0.7f);
    Save("sound/crashoile.zwv", o, rate);
  }
  // thunder: a sharp crack, then rolling rumble
  auto thunderClap = [&](double len, uint32_t seed) {
    Buf t = Make(len, rate);
    Buf crack = Noise(t.size(), 9000, rate, seed), roll = Noise(t.size(), 180, rate, seed + 1);
    for (size_t i = 0; i < t.size(); ++i) {
      double s = double(i) / rate;
      t[i] = float(crack[i] * 5.0 * std::exp(-s * 18) + roll[i] * 30.0 * Env(s, len, 0.05, len / 2.5) *
                                                            (0.7 + 0.3 * std::sin(2 * kPi * 3.1 * s)));
    }
    Normalize(t, 0.9f);
    return t;
  };
  Save("sound/carthunder.zwv", thunderClap(1.6, 16), rate);
  Save("sound/tiyacarb.zwv", Squeal(0.7, 1850, 9, 17), rate);
  Save("sound/carspin.zwv", Squeal(1.3, 1500, 3.5, 18), rate);
  Save("sound/jump.zwv", Sweep(0.35, 250, 900, 0.2), rate);
  {
    Buf k = Make(0.7, rate);  // repair: a bright rising chime
    const double notes[4] = {783.99, 987.77, 1174.66, 1567.98};
    for (size_t i = 0; i < k.size(); ++i) {
      double t = double(i) / rate;
      for (int n = 0; n < 4; ++n) {
        double t0 = t - n * 0.08;
        if (t0 > 0) k[i] += float(std::sin(2 * kPi * notes[n] * t0) * Env(t0, 0.7 - n * 0.08, 0.003, 0.15));
      }
    }
    Normalize(k, 0.7f);
    Save("sound/kaihuku.zwv", k, rate);
  }
  Save("sound/bom.zwv", Impact(0.7, 1500, 50, 0.18, 19), rate);
  Save("sound/Bom2.zwv", Impact(1.3, 3000, 45, 0.35, 20), rate);
  Save("sound/speedup.zwv", Sweep(0.5, 400, 1600, 0.3), rate);
  {
    Buf g = Impact(0.15, 3000, 150, 0.03, 21);  // a magazine clicking home, then a rising tone
    Buf up = Sweep(0.45, 600, 1200, 0.2);
    g.resize(g.size() + up.size(), 0.0f);
    for (size_t i = 0; i < up.size(); ++i) g[g.size() - up.size() + i] += up[i] * 0.8f;
    Normalize(g, 0.7f);
    Save("sound/getmissile.zwv", g, rate);
  }
  Save("sound/Lazer1.zwv", Sweep(0.45, 2400, 300, 0.25, 0.02), rate);
  {
    Buf o = Make(0.55, rate);  // oil: a glugging splash
    Buf n = Noise(o.size(), 900, rate, 22);
    for (size_t i = 0; i < o.size(); ++i) {
      double t = double(i) / rate;
      o[i] = float((n[i] * 3 + 0.5 * std::sin(2 * kPi * (180 + 80 * std::sin(2 * kPi * 14 * t)) * t)) *
                   Env(t, 0.55, 0.01, 0.18));
    }
    Normalize(o, 0.7f);
    Save("sound/oile.zwv", o, rate);
  }
}

// ------------------------------------------------------------------ loops
void Loops() {
  const int rate = 22050;
  {
    // turbo: a rushing whine; the race pitches it down as the boost runs out
    size_t n = rate / 2;
    Buf t(n);
    Buf air = LoopNoise(n, 3000, rate, 31);
    for (size_t i = 0; i < n; ++i) {
      double s = double(i) / rate;
      t[i] = float(air[i] * 5 + 0.4 * std::sin(2 * kPi * 1200 * s) + 0.2 * std::sin(2 * kPi * 2400 * s));
    }
    Normalize(t, 0.7f);
    Save("sound/turbo.zwv", t, rate);
  }
  {
    size_t n = size_t(rate) * 2;  // ice: crunching crystals over a thin hiss
    Buf b(n);
    Buf hiss = LoopNoise(n, 6000, rate, 32);
    gen::Rng rng(33);
    for (int k = 0; k < 90; ++k) {
      size_t at = rng.Next() % n;
      float f = 2500 + 3000 * rng.Uniform();
      for (size_t j = 0; j < size_t(rate * 0.02); ++j) {
        double s = double(j) / rate;
        b[(at + j) % n] += float(std::sin(2 * kPi * f * s) * std::exp(-s * 300) * 0.5);
      }
    }
    for (size_t i = 0; i < n; ++i) b[i] += hiss[i] * 2.5f;
    Normalize(b, 0.5f);
    Save("sound/ice.zwv", b, rate);
  }
  {
    size_t n = size_t(rate) * 3;  // thunder zone: distant rolling thunder, also the strike's launch
    Buf b(n);
    Buf roll = LoopNoise(n, 150, rate, 34);
    for (size_t i = 0; i < n; ++i) {
      double s = double(i) / rate;
      double swell = 0.55 + 0.45 * std::sin(2 * kPi * s / 3.0) * std::sin(2 * kPi * s / 1.5);
      b[i] = float(roll[i] * 40 * swell);
    }
    Normalize(b, 0.8f);
    Save("sound/thunder.zwv", b, rate);
  }
  {
    size_t n = size_t(rate) * 2;  // wind: a gusting band of noise
    Buf b(n);
    Buf lo = LoopNoise(n, 500, rate, 35), hi = LoopNoise(n, 1400, rate, 36);
    for (size_t i = 0; i < n; ++i) {
      double s = double(i) / rate;
      double g = 0.6 + 0.4 * std::sin(2 * kPi * s / 2.0);
      b[i] = float((lo[i] * 8 + hi[i] * 3 * g) * g);
    }
    Normalize(b, 0.6f);
    Save("sound/wind.zwv", b, rate);
  }
  {
    size_t n = size_t(rate);  // a good box ahead: a bright four-note figure
    Buf b(n);
    // No note near the guide beep's 1320 Hz, so the two are never taken for each other.
    const double notes[4] = {783.99, 1046.5, 1568.0, 2093.0};
    for (size_t i = 0; i < n; ++i) {
      double s = double(i) / rate;
      int k = int(s / 0.25);
      double t0 = s - k * 0.25;
      b[i] = float(std::sin(2 * kPi * notes[k] * t0) * Env(t0, 0.25, 0.005, 0.07));
    }
    Normalize(b, 0.5f);
    Save("sound/powerupwhile.zwv", b, rate);
  }
  {
    size_t n = size_t(rate);  // a bad box ahead: a low, falling wobble
    Buf b(n);
    double ph = 0;
    for (size_t i = 0; i < n; ++i) {
      double s = double(i) / rate;
      double t0 = std::fmod(s, 0.5);
      double f = 220 * std::pow(0.6, t0 / 0.5);
      ph += 2 * kPi * f / rate;
      double sq = std::sin(ph) > 0 ? 1 : -1;
      b[i] = float((0.5 * std::sin(ph) + 0.3 * sq) * Env(t0, 0.5, 0.01, 0.2));
    }
    Normalize(b, 0.5f);
    Save("sound/powerdownwhile.zwv", b, rate);
  }
}

// ------------------------------------------------------------------ music
struct Synth {
  int rate;
  Buf out;
  Synth(double seconds, int r) : rate(r), out(size_t(seconds * r), 0.0f) {}
  static double Midi(int n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }
  // wave 0 sine-ish organ, 1 square lead, 2 saw bass, 3 bell
  void Note(double start, double len, int midi, float vol, int wave) {
    double f = Midi(midi);
    size_t a = size_t(start * rate), n = size_t((len + 0.15) * rate);
    for (size_t i = 0; i < n && a + i < out.size(); ++i) {
      double t = double(i) / rate;
      double e = t < len ? std::min(1.0, t / 0.01) * (wave == 3 ? std::exp(-t * 3) : (1.0 - 0.3 * t / len))
                         : (wave == 3 ? std::exp(-t * 3) : 0.7) * std::max(0.0, 1.0 - (t - len) / 0.15);
      double p = 2 * kPi * f * t, v;
      switch (wave) {
        case 0: v = std::sin(p) + 0.4 * std::sin(2 * p) + 0.2 * std::sin(3 * p); break;
        case 1: v = 0.7 * (std::sin(p) + std::sin(3 * p) / 3 + std::sin(5 * p) / 5); break;
        case 2: v = 0.8 * (std::sin(p) + std::sin(2 * p) / 2 + std::sin(3 * p) / 3 + std::sin(4 * p) / 4); break;
        default: v = std::sin(p) + 0.5 * std::sin(2.76 * p) + 0.25 * std::sin(5.4 * p); break;
      }
      out[a + i] += float(vol * e * v);
    }
  }
  void Kick(double start, float vol) {
    size_t a = size_t(start * rate);
    double ph = 0;
    for (size_t i = 0; i < size_t(0.25 * rate) && a + i < out.size(); ++i) {
      double t = double(i) / rate;
      ph += 2 * kPi * (50 + 120 * std::exp(-t * 35)) / rate;
      out[a + i] += float(vol * std::sin(ph) * std::exp(-t * 12));
    }
  }
  void Hat(double start, float vol, uint32_t seed, double len = 0.05, float cut = 8000) {
    size_t a = size_t(start * rate);
    gen::Rng rng(seed);
    float prev = 0;
    for (size_t i = 0; i < size_t(len * rate) && a + i < out.size(); ++i) {
      double t = double(i) / rate;
      float w = rng.Signed();
      float hp = w - prev;  // crude high pass
      prev = w;
      out[a + i] += float(vol * (cut > 6000 ? hp : w) * std::exp(-t / (len / 4)));
    }
  }
};

// A tune from chord roots, a scale and a seeded melody, in bars of four beats.
Buf Tune(double bpm, int bars, const std::vector<int>& roots, bool minor, uint32_t seed, int leadWave, bool drums,
         int rate, double tail) {
  double beat = 60.0 / bpm;
  Synth s(bars * 4 * beat + tail, rate);
  gen::Rng rng(seed);
  const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minr[7] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = minor ? minr : major;
  int prevDeg = 7;
  for (int bar = 0; bar < bars; ++bar) {
    int root = roots[bar % roots.size()];
    double t0 = bar * 4 * beat;
    bool last = bar == bars - 1;
    // chord: root, third, fifth of the scale degree
    int third = minor ? 3 : 4;
    if (root % 12 == 2 || root % 12 == 4 || root % 12 == 9) third = minor ? 4 : 3;
    for (int k : {0, third, 7}) s.Note(t0, last ? 4 * beat : 4 * beat * 0.95, 60 + root + k, 0.06f, 0);
    // bass on beats
    for (int b = 0; b < (last ? 1 : 4); ++b) s.Note(t0 + b * beat, (last ? 4 : 0.8) * beat, 36 + root + (b == 2 ? 7 : 0), 0.16f, 2);
    // melody: a walk over the scale, repeated every four bars with a changed ending
    gen::Rng phrase(seed + (bar % 4 == 3 ? bar : bar % 4) * 17);
    if (!last) {
      for (int e = 0; e < 8; ++e) {
        if (phrase.Uniform() < 0.2) continue;
        int step = int(phrase.Next() % 5) - 2;
        prevDeg = std::clamp(prevDeg + step, 3, 13);
        int deg = prevDeg;
        int midi = 60 + 12 * (deg / 7) + scale[deg % 7];
        double len = (phrase.Uniform() < 0.3 ? 1.0 : 0.5) * beat;
        s.Note(t0 + e * 0.5 * beat, len * 0.9, midi, 0.12f, leadWave);
      }
    } else {
      s.Note(t0, 4 * beat, 72 + root % 12, 0.14f, leadWave);
    }
    if (drums && !last)
      for (int b = 0; b < 4; ++b) {
        if (b % 2 == 0) s.Kick(t0 + b * beat, 0.5f);
        else s.Hat(t0 + b * beat, 0.25f, rng.Next(), 0.12, 3000);
        s.Hat(t0 + b * beat + beat / 2, 0.12f, rng.Next());
      }
  }
  Normalize(s.out, 0.8f);
  return s.out;
}

void Music() {
  const int rate = 22050;
  // the menu: bright and steady; it plays once, so it runs long enough for a visit to the menus
  Buf menu = Tune(128, 48, {0, 9, 5, 7}, false, 401, 1, true, rate, 1.0);
  Save("bgm/menu_bak.zwv", menu, rate);
  // the sound check registers the same piece under the sound folder; a short cut of it will do,
  // at the music's level
  Scale(menu, kMusicDb - RmsDb(menu));
  Buf cut(menu.begin(), menu.begin() + std::min(menu.size(), size_t(rate) * 8));
  for (size_t i = 0; i < cut.size() && i < size_t(rate / 2); ++i) cut[cut.size() - 1 - i] *= float(i) / (rate / 2);
  Save("sound/menu_bak.zwv", cut, rate);
  // win: a rising fanfare
  {
    Synth s(4.0, rate);
    const int notes[] = {60, 64, 67, 72, 67, 72, 76};
    const double at[] = {0, 0.15, 0.3, 0.45, 0.9, 1.05, 1.2};
    for (int i = 0; i < 7; ++i) s.Note(at[i], i == 6 ? 2.2 : 0.14, notes[i], 0.2f, 1);
    for (int k : {0, 4, 7, 12}) s.Note(1.2, 2.4, 48 + k, 0.1f, 0);
    s.Kick(0, 0.4f), s.Kick(0.45, 0.4f), s.Kick(1.2, 0.5f);
    Normalize(s.out, 0.8f);
    Save("bgm/gamewin.zwv", s.out, rate);
  }
  // lose: a slow falling minor line
  {
    Synth s(4.5, rate);
    const int notes[] = {67, 65, 63, 62, 60};
    for (int i = 0; i < 5; ++i) s.Note(i * 0.45, i == 4 ? 2.0 : 0.4, notes[i], 0.18f, 0);
    for (int k : {0, 3, 7}) s.Note(1.8, 2.3, 48 + k, 0.1f, 0);
    Normalize(s.out, 0.7f);
    Save("bgm/gamelose.zwv", s.out, rate);
  }
  // credits: gentle and long enough for the whole roll (77.5 s)
  Save("bgm/staffroll.zwv", Tune(96, 34, {0, 7, 9, 5, 0, 5, 7, 7}, false, 402, 3, false, rate, 2.0), rate);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  Engines();
  Clicks();
  Beeps();
  Effects();
  Loops();
  Music();
  return g_failures ? 1 : 0;
}
