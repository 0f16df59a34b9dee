// A small command over the speech library, for checking what it says.
//   ZuvSpeak --reading TEXT    prints in katakana what the library says for TEXT (UTF-8)
//   ZuvSpeak --readings        the same for each line of stdin, a line each
//   ZuvSpeak --wav FILE TEXT   writes the library's wave for TEXT to FILE
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "standins/speech/voice.h"

namespace {

void Put16(std::FILE* f, unsigned v) {
  std::fputc(static_cast<int>(v & 0xFF), f);
  std::fputc(static_cast<int>(v >> 8 & 0xFF), f);
}
void Put32(std::FILE* f, unsigned long v) {
  Put16(f, static_cast<unsigned>(v & 0xFFFF));
  Put16(f, static_cast<unsigned>(v >> 16 & 0xFFFF));
}

bool WriteWave(const char* path, const std::vector<int16_t>& pcm) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  unsigned long bytes = pcm.size() * 2;
  std::fputs("RIFF", f);
  Put32(f, 36 + bytes);
  std::fputs("WAVEfmt ", f);
  Put32(f, 16);
  Put16(f, 1);  // PCM
  Put16(f, 1);  // mono
  Put32(f, 8000);
  Put32(f, 16000);
  Put16(f, 2);
  Put16(f, 16);
  std::fputs("data", f);
  Put32(f, bytes);
  for (int16_t s : pcm) Put16(f, static_cast<uint16_t>(s));
  return std::fclose(f) == 0;
}

int Usage() {
  std::fprintf(stderr, "usage: ZuvSpeak --reading TEXT\n       ZuvSpeak --readings < LINES\n"
                       "       ZuvSpeak --wav FILE TEXT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--reading") == 0) {
    std::printf("%s\n", zuvspeech::Reading(argv[2]).c_str());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--readings") == 0) {
    // Each reading as soon as it is made: a reader waiting on a pipe sees them come.
    for (std::string line; std::getline(std::cin, line);) {
      std::printf("%s\n", zuvspeech::Reading(line).c_str());
      std::fflush(stdout);
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--wav") == 0) {
    std::vector<int16_t> pcm = zuvspeech::Speak(argv[3], 100);
    if (!WriteWave(argv[2], pcm)) {
      std::fprintf(stderr, "ZuvSpeak: cannot write %s\n", argv[2]);
      return 1;
    }
    return pcm.empty() ? 1 : 0;
  }
  return Usage();
}
