/*
 * Writes a trace of the run as one JSON object per line. A Trace stamps the time when constructed,
 * gathers its fields in memory through chained calls, and reaches the file in Emit, which also
 * marks the watched texts found in the line. The open file doubles as the on switch: without it
 * the builder's calls do nothing.
 */
#include "platform/trace.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/platform.h"

namespace plat {

namespace {
std::FILE* g_file = nullptr;
std::mutex g_mutex;
std::map<std::string, bool> g_watched;  // text -> seen (under g_mutex)
}

namespace detail {
void StartTrace() {
  std::string path = Env("TARVEL_TRACE");
  if (path.empty() || g_file) return;
  g_file = std::fopen(path.c_str(), "w");
  if (!g_file) std::fprintf(stderr, "Tarvel2: cannot write the trace %s\n", path.c_str());
}
void WatchTrace(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An existing entry is left alone, so watching a text again does not clear its seen flag.
  g_watched.emplace(part, false);
}
bool TraceSeen(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_watched.find(part);
  return it != g_watched.end() && it->second;
}
void StopTrace() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}
}  // namespace detail

bool TraceEnabled() { return g_file != nullptr; }

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

Trace::Trace(std::string_view kind) : on_(g_file != nullptr) {
  if (!on_) return;
  line_ = "{\"t\":" + std::to_string(ElapsedMs()) + ",\"kind\":" + JsonQuote(kind);
}

Trace& Trace::Str(std::string_view key, std::string_view v) {
  if (on_) line_ += "," + JsonQuote(key) + ":" + JsonQuote(v);
  return *this;
}

Trace& Trace::Int(std::string_view key, long long v) {
  if (on_) line_ += "," + JsonQuote(key) + ":" + std::to_string(v);
  return *this;
}

static std::string NumText(double v) {
  // JSON has no number for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char buf[40];
  // Six significant digits: 1234567 comes out as 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

Trace& Trace::Num(std::string_view key, double v) {
  if (on_) line_ += "," + JsonQuote(key) + ":" + NumText(v);
  return *this;
}

Trace& Trace::Vec3(std::string_view key, float x, float y, float z) {
  if (on_) line_ += "," + JsonQuote(key) + ":[" + NumText(x) + "," + NumText(y) + "," + NumText(z) + "]";
  return *this;
}

Trace& Trace::StrList(std::string_view key, const std::vector<std::string>& v) {
  if (!on_) return *this;
  line_ += "," + JsonQuote(key) + ":[";
  for (size_t i = 0; i < v.size(); ++i) line_ += (i ? "," : "") + JsonQuote(v[i]);
  line_ += "]";
  return *this;
}

void Trace::Emit() {
  if (!on_) return;
  line_ += "}\n";
  std::lock_guard<std::mutex> lock(g_mutex);
  // StopTrace may have closed the file since this line was begun.
  if (!g_file) return;
  // The search runs over the finished JSON, so a watched text must be given in its escaped form.
  for (auto& [part, seen] : g_watched)
    if (!seen && line_.find(part) != std::string::npos) seen = true;
  std::fputs(line_.c_str(), g_file);
  // Flushed per line, so a crash later in the run does not lose it in the stdio buffer.
  std::fflush(g_file);
}

}  // namespace plat
