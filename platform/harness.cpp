#include "platform/harness.h"

#include <vector>

namespace plat {

namespace {
std::function<void(const std::string&)>& ShotHandler() {
  static std::function<void(const std::string&)> fn;
  return fn;
}
std::vector<std::function<void()>>& Hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
}  // namespace

void SetShotHandler(std::function<void(const std::string&)> fn) { ShotHandler() = std::move(fn); }
void AddShutdownHook(std::function<void()> fn) { Hooks().push_back(std::move(fn)); }

namespace detail {
void RunShot(const std::string& name) {
  if (ShotHandler()) ShotHandler()(name);
}
void RunShutdownHooks() {
  auto hooks = std::move(Hooks());
  Hooks().clear();
  for (auto& h : hooks) h();
}
}  // namespace detail

}  // namespace plat
