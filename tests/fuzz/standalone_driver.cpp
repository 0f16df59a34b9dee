// Runs the fuzz target without libFuzzer: valid seed files and their mutations (flipped bits,
// overwritten size fields, truncations) from a fixed seed, for a few seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Low byte first, as RIFF stores its numbers, whatever the host's own byte order.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutId(std::vector<uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// Builds a mono PCM file at 22050 Hz. The body is put together first because the RIFF header in
// front of it needs its length. fmtSize should be 16 or 18, the two sizes for which the bytes
// written match the declared length.
std::vector<uint8_t> Seed(uint16_t bits, uint16_t fmtSize, bool list, size_t samples) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  PutId(body, "fmt ");
  Put32(body, fmtSize);
  Put16(body, 1);
  Put16(body, 1);
  Put32(body, 22050);
  Put32(body, 22050u * bits / 8);
  Put16(body, bits / 8);
  Put16(body, bits);
  if (fmtSize == 18) Put16(body, 0);
  if (list) {
    PutId(body, "LIST");
    // An odd chunk length is followed by a pad byte that the length does not count, hence 5
    // declared and 6 written.
    Put32(body, 5);
    for (int i = 0; i < 6; ++i) body.push_back('x');
  }
  PutId(body, "data");
  size_t bytes = samples * bits / 8;
  Put32(body, static_cast<uint32_t>(bytes));
  for (size_t i = 0; i < bytes; ++i) body.push_back(static_cast<uint8_t>(i * 37));
  // The same padding rule: 33 samples at 8 bits declare 33 bytes and occupy 34.
  if (bytes & 1) body.push_back(0);
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  // The size leaves out the 8 bytes of the RIFF header itself: with 8 bits, fmtSize 18, no list
  // and no samples the body is 38 bytes and the file 46.
  Put32(out, static_cast<uint32_t>(body.size()));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

void Run(const std::vector<uint8_t>& in) {
  // An allocation of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> exact(in);
  exact.shrink_to_fit();
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  std::vector<std::vector<uint8_t>> seeds = {Seed(16, 16, false, 40), Seed(16, 18, true, 41), Seed(8, 16, true, 33),
                                             Seed(8, 18, false, 0)};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else {
      std::ifstream f(argv[i], std::ios::binary);
      // Named files join the built-in seeds and are mutated like them.
      seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  std::mt19937 rng(12345);
  const uint32_t interesting[] = {0, 1, 2, 15, 16, 17, 18, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u};
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  for (auto& s : seeds) Run(s);
  while (std::chrono::steady_clock::now() < until) {
    // The clock is read once per 256 inputs, so a run can go past its time by up to one batch.
    for (int batch = 0; batch < 256; ++batch, ++runs) {
      std::vector<uint8_t> m = seeds[rng() % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 4);
      // A truncation can leave nothing, and the emptiness check then ends the edits before a
      // remainder by zero.
      for (int e = 0; e < edits && !m.empty(); ++e) {
        switch (rng() % 5) {
          case 0: m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 1: m[rng() % m.size()] = static_cast<uint8_t>(rng()); break;
          case 2: {  // a size or format field set to an edge value
            // The remainder is taken first, then rounded down to a multiple of 4, so 18 becomes
            // 16. The RIFF and fmt lengths sit at offsets 4 and 16, so whole fields get replaced
            // there.
            size_t at = rng() % m.size() & ~size_t{3};
            uint32_t v = interesting[rng() % std::size(interesting)];
            // Written low byte first and cut off at the end of the input.
            for (int k = 0; k < 4 && at + k < m.size(); ++k) m[at + k] = static_cast<uint8_t>(v >> (8 * k));
            break;
          }
          // The new size never exceeds the old one, so this only shortens or leaves the input
          // alone.
          case 3: m.resize(rng() % (m.size() + 1)); break;
          default: m.insert(m.begin() + static_cast<long>(rng() % (m.size() + 1)), static_cast<uint8_t>(rng())); break;
        }
      }
      Run(m);
    }
  }
  std::printf("wave reader: %ld inputs, no fault\n", runs);
  return 0;
}
