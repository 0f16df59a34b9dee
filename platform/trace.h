// The harness trace: JSON lines in TARVEL_TRACE, each with `t` (ms since start, virtual in
// headless) and `kind`. Nothing is written when TARVEL_TRACE is unset.
//   plat::Trace("speak").Str("text", s).Emit();
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

bool TraceEnabled();

class Trace {
 public:
  explicit Trace(std::string_view kind);
  Trace& Str(std::string_view key, std::string_view utf8);
  Trace& Int(std::string_view key, long long v);
  Trace& Num(std::string_view key, double v);
  Trace& Vec3(std::string_view key, float x, float y, float z);
  Trace& StrList(std::string_view key, const std::vector<std::string>& utf8);
  void Emit();
 private:
  std::string line_;
  bool on_;
};

// A JSON string literal of a UTF-8 text (with the quotes).
std::string JsonQuote(std::string_view utf8);

namespace detail {
// A script's `await`: each text watched is marked once a trace line has contained it.
void WatchTrace(const std::string& part);
bool TraceSeen(const std::string& part);
}  // namespace detail

}  // namespace plat
