// A stand-in for libFuzzer: the target's seeds, then seeded random mutations of them
// (byte flips, cuts, splices, repeated runs), so a brief run in CI still shakes the reader.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
std::vector<std::string> FuzzSeeds();

int main(int argc, char** argv) {
  long rounds = argc > 1 ? std::atol(argv[1]) : 2000;
  std::mt19937 rng(12345);
  auto seeds = FuzzSeeds();
  for (auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  for (long r = 0; r < rounds; ++r) {
    std::string s = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 6) {
        case 0: s[at] = static_cast<char>(rng()); break;
        case 1: s.resize(at); break;
        case 2: s.insert(at, s.substr(rng() % s.size(), rng() % 64)); break;
        case 3: s.erase(at, rng() % 16); break;
        case 4: s[at] = "0123456789;,{}-.\"<>"[rng() % 19]; break;
        case 5: s.insert(at, std::string(rng() % 8, static_cast<char>(rng()))); break;
      }
    }
    std::vector<uint8_t> buf(s.begin(), s.end());  // exact size, so overreads show
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  return 0;
}
