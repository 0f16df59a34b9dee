#include "platform/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/platform.h"

namespace plat {

namespace {
// One value: "dword:<n>" or "sz:<escaped text>" in the file, or a plain "<text>" written by hand.
struct Value {
  bool isInt = false;
  bool isPlain = false;  // written by hand as "key=value", without a type
  int number = 0;
  std::string text;
};
using Section = std::map<std::string, Value>;

struct Store {
  bool loaded = false;
  std::map<std::string, Section> sections;
  std::vector<std::string> order;  // sections in first-seen order
};

std::mutex g_mutex;
Store g_store;

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

Section& SectionOf(const std::string& name) {
  auto it = g_store.sections.find(name);
  if (it == g_store.sections.end()) {
    g_store.order.push_back(name);
    return g_store.sections[name];
  }
  return it->second;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A whole decimal int, or nothing: "12x" and values past int are not numbers.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (errno || !end || *end != '\0' || n < INT_MIN || n > INT_MAX) return false;
  out = static_cast<int>(n);
  return true;
}

// The file is read value by value: a line we cannot make sense of is skipped, so its key
// takes its default and every other value is kept. A hand-written "key=value" without a
// type is kept as plain text; the reader's type decides what it is.
void LoadLocked() {
  if (g_store.loaded) return;
  g_store.loaded = true;
  auto bytes = ReadFileBytes(ProfilePath(), 4u << 20);
  if (!bytes) return;
  std::string text(bytes->begin(), bytes->end());
  std::string current;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      size_t close = trimmed.find(']');
      if (close == std::string::npos) continue;  // a broken header: the lines stay in the section before
      current = trimmed.substr(1, close - 1);
      SectionOf(current);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || current.empty()) continue;
    std::string key = Trim(line.substr(0, eq)), rest = line.substr(eq + 1);
    if (key.empty()) continue;
    Value v;
    if (rest.rfind("dword:", 0) == 0) {
      if (!ParseInt(rest.substr(6), v.number)) continue;
      v.isInt = true;
    } else if (rest.rfind("sz:", 0) == 0) {
      v.text = Unescape(rest.substr(3));
    } else {
      v.isPlain = true;
      v.text = Trim(rest);
    }
    SectionOf(current)[key] = v;
  }
}
}  // namespace

std::string ProfilePath() {
  return ConfigHome() + "/Brennick/" + ProgramName() + "/main.ini";
}

namespace {
// The stored value of a key, or null; the caller holds the lock.
const Value* FindLocked(const std::string& section, const std::string& key) {
  LoadLocked();
  auto s = g_store.sections.find(section);
  if (s == g_store.sections.end()) return nullptr;
  auto v = s->second.find(key);
  return v == s->second.end() ? nullptr : &v->second;
}
}  // namespace

int ProfileGetInt(const std::string& section, const std::string& key, int def) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Value* v = FindLocked(section, key);
  if (!v) return def;
  if (v->isInt) return v->number;
  if (v->isPlain) {
    int n = 0;
    return ParseInt(v->text, n) ? n : def;  // "level=high" cannot be read: the default
  }
  return std::atoi(v->text.c_str());  // as the profile functions read a string value
}

std::string ProfileGetString(const std::string& section, const std::string& key, const std::string& def) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Value* v = FindLocked(section, key);
  if (!v) return def;
  return v->isInt ? std::to_string(v->number) : v->text;
}

bool ProfileWriteInt(const std::string& section, const std::string& key, int value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  Value v;
  v.isInt = true;
  v.number = value;
  SectionOf(section)[key] = v;
  return true;
}

bool ProfileWriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  Value v;
  v.text = value;
  SectionOf(section)[key] = v;
  return true;
}

bool ProfileFlush() {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  std::string out;
  for (const auto& name : g_store.order) {
    out += "[" + name + "]\n";
    for (const auto& [key, v] : g_store.sections[name])
      out += key + "=" + (v.isInt     ? "dword:" + std::to_string(v.number)
                          : v.isPlain ? v.text
                                      : "sz:" + Escape(v.text)) +
             "\n";
  }
  std::string path = ProfilePath();
  // Make the folders: <config>/Brennick/<program>.
  std::string dir = path.substr(0, path.rfind('/'));
  std::string cur;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || (dir[i] == '/' && i > 0)) {
      cur = dir.substr(0, i);
      ::mkdir(cur.c_str(), 0700);
    }
  }
  return WriteFileAtomic(path, out.data(), out.size());
}

void ProfileReset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_store = Store();
}

}  // namespace plat
