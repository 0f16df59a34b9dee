// Speaks one clip per record of the voice list into <data>/voice (its TEXT, or its KANA
// where the text says nothing), plus "mem.zwv", the
// phrase buffer, in the same format (16-bit mono 8000 Hz, the speech library's output).
// Usage: tarvel_gen_clips <program folder> <voice list> <speech library or -> <part> <parts>
// The records are shared out over `parts` runs so the build can speak them in parallel.
// Without the speech library every clip is a short tone of about the phrase's length.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/TaggedLine.h"
#include "gen_common.h"

namespace {

constexpr int kRate = 8000;

struct Record {
  std::string name, text, kana;  // code page 932 bytes
};

std::vector<Record> ReadList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Record> out;
  std::string line;
  Record cur;
  bool open = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the game reads lines without CR LF
    if (line.find("<DATA>") != std::string::npos) cur = Record{}, open = true;
    if (!open) continue;
    if (line.find("<NAME>") != std::string::npos) cur.name = GetTagText(line, "NAME");
    if (line.find("<TEXT>") != std::string::npos) cur.text = GetTagText(line, "TEXT");
    if (line.find("<KANA>") != std::string::npos) cur.kana = GetTagText(line, "KANA");
    if (line.find("</DATA>") != std::string::npos) {
      if (!cur.name.empty()) out.push_back(cur);
      open = false;
    }
  }
  return out;
}

using SyntheFn = unsigned char* (*)(const char*, int, int*);
using FreeFn = void (*)(unsigned char*);

// A placeholder of the phrase's length: a soft two-tone, loud enough to survive the
// player's silence trimming.
std::vector<int16_t> Placeholder(const Record& r) {
  size_t chars = r.kana.size() / 2 + 1;
  size_t n = size_t(kRate * (0.12 + 0.09 * chars));
  std::vector<int16_t> s(n);
  double f = 330 + 20 * double(std::hash<std::string>{}(r.name) % 12);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double env = std::min(1.0, t / 0.02) * std::min(1.0, (double(n - i) / kRate) / 0.03);
    double syll = 0.6 + 0.4 * std::sin(2 * gen::kPi * 6 * t);
    s[i] = int16_t(9000 * env * syll * (std::sin(2 * gen::kPi * f * t) + 0.3 * std::sin(4 * gen::kPi * f * t)));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s <program folder> <voice list> <speech library or -> <part> <parts>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::vector<Record> recs = ReadList(argv[2]);
  int part = std::atoi(argv[4]), parts = std::atoi(argv[5]);
  if (recs.empty() || parts < 1) {
    std::fprintf(stderr, "no records in %s\n", argv[2]);
    return 1;
  }
  SyntheFn synthe = nullptr;
  FreeFn freeWave = nullptr;
  void* lib = nullptr;
  if (std::string(argv[3]) != "-") {
    lib = dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
    if (lib) {
      synthe = reinterpret_cast<SyntheFn>(dlsym(lib, "AquesTalkSynthe"));
      freeWave = reinterpret_cast<FreeFn>(dlsym(lib, "AquesTalkFreeWave"));
    }
    if (!synthe || !freeWave) std::fprintf(stderr, "speech library %s not usable; writing tones\n", argv[3]);
  }
  int failures = 0, spoken = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (int(i % parts) != part) continue;
    const Record& r = recs[i];
    std::vector<int16_t> pcm;
    // A clip says what its text says: the text, with its kanji, is read with the accents of
    // the words; the kana reading stands in only where the text has nothing to say (".").
    for (const std::string* say : {&r.text, &r.kana}) {
      if (!synthe || !freeWave || say->empty() || !pcm.empty()) continue;
      int size = 0;
      unsigned char* wave = synthe(say->c_str(), 100, &size);
      if (wave && size > 0) {
        pcm.resize(size_t(size) / 2);
        for (size_t k = 0; k < pcm.size(); ++k) pcm[k] = int16_t(wave[2 * k] | (wave[2 * k + 1] << 8));
        ++spoken;
      }
      if (wave) freeWave(wave);
    }
    if (pcm.size() < size_t(kRate / 20)) pcm = Placeholder(r);
    if (!gen::WriteWav16(dir + "/voice/" + r.name + ".zwv", pcm, kRate)) ++failures;
    // The volume screen plays the start call from the sound folder as its commentary sample.
    if (r.name == "10-1-1" && !gen::WriteWav16(dir + "/sound/10-1-1.zwv", pcm, kRate)) ++failures;
  }
  if (part == 0) {
    // The phrase buffer: silence, long enough for the longest phrase the commentary
    // assembles (a place change naming seven cars, or a finish with time and name).
    std::vector<int16_t> mem(size_t(kRate) * 30, 0);
    if (!gen::WriteWav16(dir + "/voice/mem.zwv", mem, kRate)) ++failures;
  }
  if (lib) dlclose(lib);
  std::printf("voice clips part %d/%d: %d spoken\n", part + 1, parts, spoken);
  return failures ? 1 : 0;
}
