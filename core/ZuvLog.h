// The hourly log: one line per event, "stamp,category,message", in Log/ZuvLog<YYYYMMDD_HH>.log
// beside the executable (or under the user data folder when that is read-only).
#pragma once
#include <ctime>
#include <mutex>
#include <string>

#include "core/Common.h"

class CZuvFile {
 public:
  virtual ~CZuvFile() = default;
  // Writes one line (CR and LF removed, CR LF added) to folder\name; 1 when it was written.
  int WriteLine(const std::string& text, const std::string& folder, const std::string& name, int append);
};

class CZuvLog : public CZuvFile {
 public:
  CZuvLog();
  void CreateLogFolder();
  std::string SetFolder(const std::string& sub);
  std::string GetLogFileName() const;
  static std::string FormatTime(const char* format, std::time_t t);
  void Write(const std::string& message, const std::string& category = std::string());
  // The folder the lines go to (base folder + "Log").
  std::string LogFolder() const;

  int m_nMode = 1;  // 1 off, 2 on
  int m_bErrLog = 0;
  std::string m_strDefaultCategory;
  std::string m_strBaseFolder;

 private:
  std::string FileNameFor(std::time_t t) const;
  std::mutex m_Lock;
  CZuvCommon m_Common;
  bool m_bFallbackTold = false;
};

extern CZuvLog g_Log;
