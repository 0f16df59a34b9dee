// Fuzz targets: each is a reader of outside bytes with the seeds it starts from. One driver
// (fuzz_main.cpp) runs any of them, under libFuzzer where the build has it, else through its own
// seeded mutations for a bounded time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
  std::vector<std::string> (*seeds)();  // made in code; may be null
  // Data-set files that seed it: a folder of the program folder and a file ending ("" = all).
  std::vector<std::pair<std::string, std::string>> dataFiles;
  // Words the mutations insert (and libFuzzer's dictionary).
  std::vector<std::string> tokens;
};

std::vector<FuzzTarget>& FuzzTargets();

struct FuzzRegistration {
  explicit FuzzRegistration(FuzzTarget t) { FuzzTargets().push_back(std::move(t)); }
};
