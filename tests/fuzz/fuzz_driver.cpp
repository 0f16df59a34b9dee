// Runs a fuzz target without libFuzzer: every file named on the command line, or else a short
// deterministic run of mutated seed courses (a time budget in seconds may be given as -t N).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string Block(int x, int y, int z, int tex, int mode) {
  return "<MAPPOINT>\r\n<X>" + std::to_string(x) + "</X>\r\n<Y>" + std::to_string(y) + "</Y>\r\n<Z>" +
         std::to_string(z) + "</Z>\r\n<TEX1>" + std::to_string(tex) + "</TEX1>\r\n<MODE1>" + std::to_string(mode) +
         "</MODE1>\r\n<TEXT1>\x8a\xc5\x94\xc2</TEXT1>\r\n</MAPPOINT>\r\n";
}

// The three seeds cover different shapes: closed sets MAPLOOP to 1 and carries BAISUU and LOOPCNT,
// open sets MAPLOOP to 0 and leaves those two out, and joined puts a form feed and three more
// points after open.
std::vector<std::string> Seeds() {
  std::string closed = "<BAISUU>2</BAISUU>\r\n<MAPLOOP>1</MAPLOOP>\r\n<LOOPCNT>3</LOOPCNT>\r\n" + Block(0, 0, 0, 0, 1) +
                       Block(1000, 0, 0, 1, 0) + Block(1000, 5, 800, 2, 10) + Block(0, 0, 900, 3, 2);
  std::string open = "<MAPLOOP>0</MAPLOOP>\r\n" + Block(0, 0, 0, 0, 0) + Block(0, 0, 700, 0, 1) +
                     Block(500, 0, 1400, 4, 0) + Block(400, 0, 2500, 0, 2) + Block(900, 0, 3300, 0, 0);
  std::string joined = open + "\f" + Block(0, 0, 0, 0, 0) + Block(300, 0, 600, 0, 1) + Block(300, 0, 1500, 0, 0);
  return {closed, open, joined};
}

std::string Mutate(const std::string& in, std::mt19937& rng) {
  // Fragments that random bytes would rarely form: tags without their partners, numbers at the
  // edge of what parses, line ends and a lone high byte. Each is inserted as a C string, so a
  // token holding a zero byte would be cut short there.
  static const char* kTokens[] = {"<MAPPOINT>", "</MAPPOINT>", "<X>", "<Z>", "<BAISUU>", "<MAPLOOP>1</MAPLOOP>",
                                  "-", "9999999", "1e38", "nan", "\r\n", "\f", "0", "\x81", " "};
  std::string s = in;
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    // The offset may equal the size, which is a valid place to insert but not to overwrite or
    // erase, so cases 0 and 1 check it again.
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0: if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng()); break;
      case 1: if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 16); break;
      case 2: s.insert(at, kTokens[rng() % (sizeof kTokens / sizeof *kTokens)]); break;
      default: {  // repeat a stretch
        if (s.empty()) break;
        size_t from = rng() % s.size(), len = 1 + rng() % 120;
        // substr makes a copy first, so inserting a string into itself is well defined. It also
        // stops at the end: with 100 bytes, from 90 and len 50 repeat only the last 10.
        s.insert(at, s.substr(from, len));
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double budget = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    // A -t with nothing after it is taken as a file name.
    if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) budget = std::atof(argv[++i]);
    else files.push_back(argv[i]);
  }
  if (!files.empty()) {
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    return 0;
  }
  // The fixed seed makes the order of mutations the same in every run; only how far it gets
  // depends on the budget and the machine.
  std::mt19937 rng(12345);
  std::vector<std::string> pool = Seeds();
  auto start = std::chrono::steady_clock::now();
  long runs = 0;
  // The seeds run unmodified before the clock is checked, so they are covered even with a budget
  // of 0.
  for (const auto& s : pool) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budget) {
    std::string s = Mutate(pool[rng() % pool.size()], rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    // Kept mutants can be picked again, so edits pile up over generations. The cap of 64 bounds
    // memory, and once it is reached the second rng call is skipped.
    if (pool.size() < 64 && rng() % 4 == 0) pool.push_back(s);
    ++runs;
  }
  std::printf("%ld runs\n", runs);
  return 0;
}
