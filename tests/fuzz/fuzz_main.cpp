// The one driver of every fuzz target:
//   tarvel_fuzz TARGET [--data DIR] [--seconds N] [FILE...] [libFuzzer options]
// Seeds come from the target itself and from the data-set files under DIR. Files named on the
// command line are run once each. Built with libFuzzer, the rest of the command line goes to it
// (a corpus folder is made from the seeds); otherwise seeded random mutations run for N seconds.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace fs = std::filesystem;

std::vector<FuzzTarget>& FuzzTargets() {
  static std::vector<FuzzTarget> targets;
  return targets;
}

namespace {

constexpr size_t kMaxSeedBytes = 128 * 1024;  // larger data-set files make slow seeds
constexpr size_t kMaxDataSeeds = 48;

const FuzzTarget* g_target = nullptr;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An allocation of exactly the input's size, so a read past it is caught.
int RunOne(const std::string& s) {
  std::vector<uint8_t> exact(s.begin(), s.end());
  exact.shrink_to_fit();
  return g_target->run(exact.empty() ? nullptr : exact.data(), exact.size());
}

std::vector<std::string> Seeds(const FuzzTarget& t, const std::string& dataDir) {
  std::vector<std::string> out;
  if (t.seeds) out = t.seeds();
  if (dataDir.empty()) return out;
  for (const auto& [folder, ending] : t.dataFiles) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(dataDir) / folder, ec)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || e.file_size() > kMaxSeedBytes) continue;
      if (name.size() >= ending.size() &&
          strcasecmp(name.c_str() + name.size() - ending.size(), ending.c_str()) == 0)
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    // An even spread over the folder rather than its first files.
    const size_t step = files.size() > kMaxDataSeeds ? files.size() / kMaxDataSeeds : 1;
    for (size_t i = 0; i < files.size(); i += step) out.push_back(ReadFile(files[i]));
  }
  return out;
}

std::string Mutate(std::string s, const std::vector<std::string>& pool, const std::vector<std::string>& tokens,
                   std::mt19937& rng) {
  static const uint32_t kEdges[] = {0, 1, 2, 15, 16, 17, 18, 255, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    const bool inside = at < s.size();
    switch (rng() % 8) {
      case 0: if (inside) s[at] = static_cast<char>(s[at] ^ (1u << (rng() % 8))); break;
      case 1: if (inside) s[at] = static_cast<char>(rng()); break;
      case 2: {  // a size or count word set to an edge value
        const uint32_t v = kEdges[rng() % std::size(kEdges)];
        for (size_t k = 0; k < 4 && at + k < s.size(); ++k) s[at + k] = static_cast<char>(v >> (8 * k));
        break;
      }
      case 3: s.resize(at); break;
      case 4: if (inside) s.erase(at, 1 + rng() % 16); break;
      case 5: if (!tokens.empty()) s.insert(at, tokens[rng() % tokens.size()]); break;
      case 6: if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 120)); break;
      default: {  // splice with another seed
        const std::string& o = pool[rng() % pool.size()];
        if (!o.empty()) s = s.substr(0, at) + o.substr(rng() % o.size());
      }
    }
  }
  return s;
}

int Standalone(const std::vector<std::string>& seeds, double seconds) {
  std::vector<std::string> pool = seeds;
  if (pool.empty()) pool.push_back(std::string());
  for (const auto& s : pool) RunOne(s);
  std::mt19937 rng(12345);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    for (int batch = 0; batch < 64; ++batch, ++runs) {
      std::string m = Mutate(pool[rng() % pool.size()], pool, g_target->tokens, rng);
      RunOne(m);
      if (pool.size() < 256 && rng() % 8 == 0) pool.push_back(std::move(m));
    }
  }
  std::printf("%s: %zu seeds, %ld mutated inputs, no fault\n", g_target->name, seeds.size(), runs);
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: tarvel_fuzz TARGET [--data DIR] [--seconds N] [FILE...] [libFuzzer options]\ntargets:");
  for (const auto& t : FuzzTargets()) std::fprintf(stderr, " %s", t.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

#ifdef TARVEL_LIBFUZZER
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*cb)(const uint8_t*, size_t));
static int LibFuzzerOne(const uint8_t* data, size_t size) { return g_target->run(data, size); }
#endif

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const auto& t : FuzzTargets())
    if (std::strcmp(t.name, argv[1]) == 0) g_target = &t;
  if (!g_target) return Usage();
  std::string dataDir;
  double seconds = 3;
  std::vector<std::string> files, rest;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) dataDir = argv[++i];
    else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a[0] != '-' && fs::is_regular_file(a)) files.push_back(a);
    else rest.push_back(a);
  }
  if (!files.empty()) {
    for (const auto& f : files) RunOne(ReadFile(f));
    return 0;
  }
  const std::vector<std::string> seeds = Seeds(*g_target, dataDir);
#ifdef TARVEL_LIBFUZZER
  // libFuzzer takes its seeds from a corpus folder and its words from a dictionary file.
  static fs::path work;
  work = fs::temp_directory_path() / ("tarvel_fuzz_" + std::string(g_target->name) + "_" +
                                                     std::to_string(::getpid()));
  fs::create_directories(work / "corpus");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(work, ec);
  });
  for (size_t i = 0; i < seeds.size(); ++i) std::ofstream(work / "corpus" / std::to_string(i), std::ios::binary) << seeds[i];
  {
    std::ofstream dict(work / "dict");
    for (const auto& t : g_target->tokens) {
      dict << '"';
      for (unsigned char c : t) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        dict << hex;
      }
      dict << "\"\n";
    }
  }
  std::vector<std::string> args = {argv[0]};
  if (!g_target->tokens.empty()) args.push_back("-dict=" + (work / "dict").string());
  args.insert(args.end(), rest.begin(), rest.end());
  args.push_back((work / "corpus").string());
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  int ac = static_cast<int>(args.size());
  char** avp = av.data();
  return LLVMFuzzerRunDriver(&ac, &avp, LibFuzzerOne);
#else
  if (!rest.empty()) std::fprintf(stderr, "tarvel_fuzz: built without libFuzzer, ignoring its options\n");
  return Standalone(seeds, seconds);
#endif
}
