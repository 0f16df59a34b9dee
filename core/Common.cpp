/*
 * Builds folder paths, tests for files and folders, splits text and starts programs, on top of the
 * platform layer. Nothing is kept between calls. Paths are put together with backslashes and
 * turned into native ones at the platform boundary, either here through ToNativePath or by handing
 * them on as they are. MakeDirTree relies on SplitQuoted to cut a path into its folders, and
 * FileExists on FindFileAnyCase for the test itself.
 */
#include "core/Common.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {
// Paths here are written the game's way, with backslashes; the platform maps them.
bool HasDrive(const std::string& p) { return p.find(':') != std::string::npos && p.find(':') > 0; }
}  // namespace

std::string CZuvCommon::GetAppPath(const std::string& rel) const {
  std::string folder = plat::ExeFolder();
  if (rel.empty()) return folder;
  std::string r = rel;
  // One trailing separator is dropped because the returns below add their own: "data" and "data\"
  // both end as folder + "data\".
  if (!r.empty() && (r.back() == '\\' || r.back() == '/')) r.pop_back();
  // An absolute path (a drive letter, or a leading slash here) stands alone.
  if (HasDrive(r) || (!r.empty() && r[0] == '/')) return r + "\\";
  return folder + r + "\\";
}

std::string CZuvCommon::GetAppDataPath() const {
  std::string d = plat::DataHome();
  if (d.empty()) return "\\";
  if (d.back() != '/' && d.back() != '\\') d += '/';
  return d;
}

int CZuvCommon::FileExists(const std::string& path) const {
  std::string p = plat::ToNativePath(path);
  // The slash stays with the folder half, since FindFileAnyCase joins its two halves with nothing
  // between: "data/a.txt" becomes "data/" and "a.txt".
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return FindFileAnyCase("", p);
  return FindFileAnyCase(p.substr(0, slash + 1), p.substr(slash + 1));
}

int CZuvCommon::FindFileAnyCase(const std::string& folder, const std::string& name) const {
  return plat::FileExistsAnyCase(folder + name) ? 1 : 0;
}

int CZuvCommon::DirExists(const std::string& dir) const { return plat::DirExists(dir) ? 1 : 0; }

// Parameters are cut at spaces only, and a run of spaces gives no empty argument. Quotes are
// ordinary characters here, so a parameter cannot contain a space.
int CZuvCommon::ShellOpen(const std::string& file, const std::string& params) const {
  std::vector<std::string> args;
  std::string cur;
  for (char c : params) {
    if (c == ' ') {
      if (!cur.empty()) args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) args.push_back(cur);
  plat::Spawn(file, args);
  return 1;
}

std::string CZuvCommon::RemoveCrLf(const std::string& text) const { return plat::RemoveCrLf(text); }

void CZuvCommon::SplitQuoted(const std::string& text, std::vector<std::string>& out, char sep) const {
  out.clear();
  std::string rest = text;
  auto findSep = [&](const std::string& r) -> long {
    if (!r.empty() && r[0] == '"') {
      size_t q = r.find("\",");
      return (q == std::string::npos ? -1L : static_cast<long>(q)) + 1;
    }
    size_t p = r.find(sep);
    return p == std::string::npos ? -1L : static_cast<long>(p);
  };
  // A position below 0 means no separator is left. For "a,b" with ',' the first pass finds 1, cuts
  // "a,", stores "a" and leaves "b", which is stored after the loop. Empty text therefore gives
  // one empty field.
  long b = findSep(rest);
  while (b >= 0) {
    std::string field = rest.substr(0, static_cast<size_t>(b) + 1);
    std::string clean;
    for (char c : field)
      if (c != sep && c != '"') clean += c;
    out.push_back(clean);
    rest = rest.substr(static_cast<size_t>(b) + 1);
    b = findSep(rest);
  }
  out.push_back(rest);
}

int CZuvCommon::MakeDirTree(const std::string& path) const {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  std::string prefix;
  // The leading pair of a network path is set aside, or the split would turn it into empty fields
  // and the loop below would lose it.
  if (p.rfind("\\\\", 0) == 0) {
    prefix = "\\\\";
    p = p.substr(2);
  }
  std::vector<std::string> fields;
  SplitQuoted(p, fields, '\\');
  if (fields.empty()) return 1;
  // On this system an absolute path starts with an empty first field (the root).
  std::string current = prefix + fields[0];
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (f.empty()) continue;
    current += "\\" + f;
    size_t dot = f.find('.');
    // The dot must come after the first character, so a folder such as ".config" is still created.
    if (dot != std::string::npos && dot > 0) continue;  // a file name: nothing to create
    if (DirExists(current)) continue;
    if (!plat::MakeDir(current)) return 0;
  }
  return 1;
}

int CZuvCommon::CenterWindowOnDesktop(int width, int height) const {
  plat::Size d = plat::DesktopSize();
  // On a 1920 x 1080 desktop a 1280 x 720 window lands at (320, 180); one larger than the desktop
  // gets a negative corner.
  plat::SetWindowRect((d.cx - width) / 2, (d.cy - height) / 2, width, height);
  return 0;
}

float GetTagFloat(const std::string& line, const std::string& tag) {
  return static_cast<float>(plat::ParseDoubleC(GetTagText(line, tag)));
}
