#include "platform/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/platform.h"

namespace plat {

namespace {
// One value: "dword:<n>" or "sz:<escaped text>" in the file.
struct Value {
  bool isInt = false;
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

// A file we cannot make sense of line by line is dropped whole: defaults, and the next
// flush replaces it.
void LoadLocked() {
  if (g_store.loaded) return;
  g_store.loaded = true;
  auto bytes = ReadFileBytes(ProfilePath(), 4u << 20);
  if (!bytes) return;
  std::string text(bytes->begin(), bytes->end());
  Store fresh;
  fresh.loaded = true;
  std::string current;
  bool corrupt = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) { corrupt = true; break; }
      current = line.substr(1, close - 1);
      if (!fresh.sections.count(current)) fresh.order.push_back(current);
      fresh.sections[current];
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || current.empty()) { corrupt = true; break; }
    std::string key = line.substr(0, eq), rest = line.substr(eq + 1);
    Value v;
    if (rest.rfind("dword:", 0) == 0) {
      char* end = nullptr;
      long n = std::strtol(rest.c_str() + 6, &end, 10);
      if (!end || *end != '\0' || rest.size() == 6) { corrupt = true; break; }
      v.isInt = true;
      v.number = static_cast<int>(n);
    } else if (rest.rfind("sz:", 0) == 0) {
      v.text = Unescape(rest.substr(3));
    } else {
      corrupt = true;
      break;
    }
    fresh.sections[current][key] = v;
  }
  if (corrupt) return;  // keep the empty store: defaults throughout
  g_store = std::move(fresh);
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
  return v->isInt ? v->number : std::atoi(v->text.c_str());  // as the profile functions read a string value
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
      out += key + "=" + (v.isInt ? "dword:" + std::to_string(v.number) : "sz:" + Escape(v.text)) + "\n";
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
