// Open JTalk's reading of the text. Debian ships it as a program that loads its dictionary
// and voice, reads one line of text, writes what it made of it and exits. Loading takes
// about as long as a menu line may, so processes are started ahead of need: each one loads
// and then waits for its line on stdin. What is used of them is the pronunciation and the
// full-context labels of their trace; the voice itself is spoken in this process
// (hts_voice.h).
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace zuvspeech {

class JTalk {
 public:
  // The program, the dictionary and the voice where Debian puts them; the environment
  // variable TARVEL_OPEN_JTALK names another program.
  JTalk();
  ~JTalk();
  JTalk(const JTalk&) = delete;
  JTalk& operator=(const JTalk&) = delete;

  // What is missing of the program, its dictionary and its voice; empty when all are there.
  const std::string& Missing() const { return missing_; }

  const std::string& VoicePath() const { return voice_; }

  // One word of the text analysis.
  struct Word {
    std::string surface, pos, base, pronunciation;
  };
  struct Analysis {
    std::string pronunciation;        // in katakana
    std::vector<std::string> labels;  // the full-context labels, for the voice
    std::vector<Word> words;
  };
  // Reads each line on a process of its own, all at once; an empty analysis for a line it
  // can make nothing of.
  std::vector<Analysis> Analyse(const std::vector<std::string>& lines);
  // Ends the waiting processes and collects them, and starts no more: at the end of the
  // program, so that none is left behind for the system to reap.
  void EndWorkers();

 private:
  struct Worker {
    int pid = -1;
    int in = -1;   // its stdin
    int out = -1;  // its stdout
  };
  Worker Spawn();
  void Discard(Worker& w);
  // Hands each line to a worker and gathers what they write, all at once.
  std::vector<std::string> Run(std::vector<Worker>& workers, const std::vector<std::string>& lines);

  bool found_ = false;
  std::string missing_;
  std::string program_, dictionary_, voice_;
  // Processes that have loaded and wait for a line; the lock guards them and `ended_`.
  std::mutex lock_;
  std::vector<Worker> idle_;
  bool ended_ = false;
};

}  // namespace zuvspeech
