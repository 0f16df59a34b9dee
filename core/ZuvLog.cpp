/*
 * Turns a message into a stamped line and appends it to a log file that is opened and closed for
 * that one line. Write does the work: it checks the mode, takes the lock, formats the stamp, picks
 * the file name from the same time and hands over to WriteLine. The base folder is shared state,
 * set by the constructor through SetFolder and possibly replaced by CreateLogFolder. Set the mode
 * to 2 before calling CreateLogFolder, which otherwise does nothing, and call SetFolder before it,
 * since SetFolder would undo its fallback.
 */
#include "core/ZuvLog.h"

#include <unistd.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/trace.h"

CZuvLog g_Log;

int CZuvFile::WriteLine(const std::string& text, const std::string& folder, const std::string& name, int append) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  std::string path = plat::ToNativePath(f.empty() ? name : f + "\\" + name);
  // Binary mode writes the CR LF exactly as built.
  std::FILE* fp = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!fp) return 0;  // the line is lost; say so to the caller
  std::string line = plat::RemoveCrLf(text) + "\r\n";
  bool ok = std::fwrite(line.data(), 1, line.size(), fp) == line.size();
  // Buffered data may reach the disk only at the close, so its result counts too. fclose stands
  // first in the test so that the file is closed even after a failed write.
  ok = std::fclose(fp) == 0 && ok;
  return ok ? 1 : 0;
}

CZuvLog::CZuvLog() { SetFolder(std::string()); }

std::string CZuvLog::SetFolder(const std::string& sub) {
  std::string base = m_Common.GetAppPath();
  if (!sub.empty()) base += sub + "\\";
  m_strBaseFolder = base;
  return base;
}

std::string CZuvLog::LogFolder() const { return m_strBaseFolder + "Log"; }

void CZuvLog::CreateLogFolder() {
  if (m_nMode != 2) return;
  // The executable's folder may be read-only here: keep the log under the user data folder.
  std::string exeDir = plat::ToNativePath(m_strBaseFolder);
  if (::access(exeDir.c_str(), W_OK) != 0) {
    // The closing slash is needed because LogFolder appends "Log" directly.
    std::string alt = plat::DataHome() + "/BRENNICK/TARVEL2/";
    if (!m_bFallbackTold) {
      std::fprintf(stderr, "Tarvel2: %s is not writable; the log goes to %sLog\n", exeDir.c_str(), alt.c_str());
      m_bFallbackTold = true;
    }
    m_strBaseFolder = alt;
  }
  plat::MakeDir(LogFolder());
}

std::string CZuvLog::FormatTime(const char* format, std::time_t t) {
  std::tm tm = plat::LocalTime(t);
  char buf[128];
  // strftime returns 0 when the text does not fit the buffer, whose contents are then unspecified,
  // so the result is an empty string.
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return n ? std::string(buf, n) : std::string();
}

std::string CZuvLog::FileNameFor(std::time_t t) const {
  if (m_bErrLog) return "ErrLog.txt";
  // The hour is part of the name, so a line at 14:59 goes to a file ending in _14.log and one at
  // 15:00 starts _15.log.
  return "ZuvLog" + FormatTime("%Y%m%d_%H", t) + ".log";
}

std::string CZuvLog::GetLogFileName() const { return FileNameFor(plat::CalendarTime()); }

void CZuvLog::Write(const std::string& message, const std::string& category) {
  if (m_nMode != 2) return;
  // The lock covers both the trace and the file, so lines from two threads appear in the same
  // order in each.
  std::lock_guard<std::mutex> lock(m_Lock);
  std::string cat = category.empty() ? m_strDefaultCategory : category;
  // One clock reading names the file and stamps the line, so they always agree.
  std::time_t now = plat::CalendarTime();
  std::string line = FormatTime("%Y/%m/%d %H:%M:%S", now) + "," + cat + "," + message;
  plat::Trace("log").Str("text", message).Emit();
  WriteLine(plat::Utf8ToCp932(line), LogFolder(), FileNameFor(now), 1);
}
