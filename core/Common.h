// Small stateless helpers every part calls: folders, file tests, starting programs, text
// clean-up, window placement, and the two readers of one tagged text line.
#pragma once
#include <string>
#include <vector>
#include "core/TaggedLine.h"

class CZuvCommon {
 public:
  virtual ~CZuvCommon() = default;
  // The executable's folder with a trailing separator; with rel, that folder + rel + "\"
  // (or rel + "\" when rel is absolute).
  std::string GetAppPath(const std::string& rel = std::string()) const;
  // The user's application-data folder with a trailing separator.
  std::string GetAppDataPath() const;
  int FileExists(const std::string& path) const;
  int FindFileAnyCase(const std::string& folder, const std::string& name) const;
  int DirExists(const std::string& dir) const;
  // Opens a file or starts a program with its parameters, through an argv (never a shell).
  int ShellOpen(const std::string& file, const std::string& params) const;
  std::string RemoveCrLf(const std::string& text) const;
  void SplitQuoted(const std::string& text, std::vector<std::string>& out, char sep) const;
  int MakeDirTree(const std::string& path) const;
  int CenterWindowOnDesktop(int width, int height) const;
};

// A tagged line's value as a number ("C" locale).
float GetTagFloat(const std::string& line, const std::string& tag);
