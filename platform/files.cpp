/*
 * Maps the game's paths onto a case-sensitive file system and does the whole-file reading and
 * writing on top of that. Reading goes through ResolveFile, which turns the separators, finds the
 * folder part by ResolveDir and then tries three spellings of the name. Writing and MakeDir take
 * the path as spelled, with only the separators turned. The rest finds the program's, the user's
 * and the session's folders.
 */
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/platform.h"
#include "platform/text.h"

namespace plat {

std::string ToNativePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  // Collapse doubled separators that joining "folder\" + "\name" makes.
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '/' && !out.empty() && out.back() == '/') continue;
    out += p[i];
  }
  return out;
}

namespace {
bool IsFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// The entry of `dir` whose name equals `name` without regard to ASCII case.
std::optional<std::string> FindInDir(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> hit;
  while (dirent* e = ::readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      hit = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return hit;
}
// Resolves the folder part: each component as given, else matched without regard to case.
std::optional<std::string> ResolveDir(const std::string& dir) {
  // An empty folder stays empty rather than becoming ".", so that ResolveFile builds a relative
  // path without a prefix.
  if (dir.empty() || IsDir(dir)) return dir;
  std::string out = dir[0] == '/' ? "/" : "";
  size_t i = dir[0] == '/' ? 1 : 0;
  while (i < dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    std::string comp = dir.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string cand = out + comp;
    // The spelling given wins at each level; the folder is listed only on a miss. With "Data/maps"
    // on disk, "data/MAPS" becomes "Data/" after the first round and "Data/maps/" after the
    // second.
    if (!IsDir(cand)) {
      auto hit = FindInDir(out.empty() ? "." : out, comp);
      if (!hit) return std::nullopt;
      cand = out + *hit;
      if (!IsDir(cand)) return std::nullopt;
    }
    out = cand + "/";
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}
}  // namespace

std::optional<std::string> ResolveFile(const std::string& path) {
  std::string p = ToNativePath(path);
  if (IsFile(p)) return p;
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "" : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  auto rdir = ResolveDir(dir);
  if (!rdir) return std::nullopt;
  // The root already ends in a slash, so it gets no second one.
  std::string prefix = rdir->empty() ? "" : (*rdir == "/" ? "/" : *rdir + "/");
  for (const std::string& n : {name, AsciiUpper(name), AsciiLower(name)})
    if (IsFile(prefix + n)) return prefix + n;
  return std::nullopt;
}

bool FileExistsAnyCase(const std::string& path) { return ResolveFile(path).has_value(); }

bool DirExists(const std::string& path) {
  std::string p = ToNativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  auto r = ResolveDir(p);
  return r && IsDir(*r);
}

bool MakeDir(const std::string& path) {
  std::string p = ToNativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (IsDir(p)) return true;
  // The second look covers a folder that another process made between the first test and mkdir.
  return ::mkdir(p.c_str(), 0755) == 0 || IsDir(p);
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes) {
  auto real = ResolveFile(path);
  if (!real) return std::nullopt;
  std::FILE* f = std::fopen(real->c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Tested before the block is added, so the data never grows past the limit; a file of exactly
    // maxBytes is still accepted.
    if (data.size() + n > maxBytes) {
      std::fclose(f);
      return std::nullopt;
    }
    data.insert(data.end(), buf, buf + n);
  }
  // fread gives 0 both at the end and on an error; ferror tells a whole file from a broken one.
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) return std::nullopt;
  return data;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string p = ToNativePath(path);
  // The temporary lies in the target's own folder because rename replaces a file in one step only
  // within one file system. The process id keeps two running programs from sharing it.
  std::string tmp = p + ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fflush(f) == 0) && ok;
  // The data must be on the disk before the rename, or a crash could leave the new name on an
  // incomplete file. Each step stands left of the &&, so the file is closed even after a failed
  // write.
  ok = (::fsync(::fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), p.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string ExeFolder() {
  char buf[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

std::string CurrentFolder() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

static std::string HomeOr(const char* var, const char* fallback) {
  std::string v = Env(var);
  if (!v.empty()) {
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    return v;
  }
  std::string home = Env("HOME");
  if (home.empty()) home = "/tmp";
  return home + fallback;
}

std::string ConfigHome() { return HomeOr("XDG_CONFIG_HOME", "/.config"); }
std::string DataHome() { return HomeOr("XDG_DATA_HOME", "/.local/share"); }
std::string RuntimeDir() {
  std::string v = Env("XDG_RUNTIME_DIR");
  if (!v.empty()) return v;
  // Without a session folder we make our own in the shared temporary folder, where anyone could
  // have made it first: it is ours only if it is a real folder of our uid that no one else may enter.
  std::string tmp = Env("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  std::string d = tmp + "/tarvel-" + std::to_string(::geteuid());
  ::mkdir(d.c_str(), 0700);
  struct stat st{};
  // lstat looks at the entry itself, so a link is turned down; 077 covers the group's and everyone
  // else's permission bits.
  if (::lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::string();
  return d;
}

}  // namespace plat
