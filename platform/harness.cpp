/*
 * Holds the shot handler, the shutdown hooks and the skipped-frame state in function-local statics
 * made on first use. A shot asked for after an undrawn frame waits in `pendingShots`. While one
 * waits PixelsWanted is true, and the next drawn frame, or shutdown, hands it to the handler.
 */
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
struct Drawing {
  std::function<bool()> shotDue;  // empty: every frame is drawn
  bool lastSkipped = false;
  std::vector<std::string> pendingShots;
};
Drawing& D() {
  static Drawing d;
  return d;
}
void TakePendingShots() {
  auto names = std::move(D().pendingShots);
  D().pendingShots.clear();
  for (const auto& n : names)
    if (ShotHandler()) ShotHandler()(n);
}
}  // namespace

void SetShotHandler(std::function<void(const std::string&)> fn) { ShotHandler() = std::move(fn); }
void AddShutdownHook(std::function<void()> fn) { Hooks().push_back(std::move(fn)); }

namespace detail {
void RunShot(const std::string& name) {
  if (D().lastSkipped) D().pendingShots.push_back(name);
  else if (ShotHandler()) ShotHandler()(name);
}
void RunShutdownHooks() {
  TakePendingShots();
  // The list is moved out first, so a hook that adds another does not disturb this loop; the added
  // one is not run here.
  auto hooks = std::move(Hooks());
  Hooks().clear();
  for (auto& h : hooks) h();
}

void DrawOnlyForShots(std::function<bool()> shotDue) { D().shotDue = std::move(shotDue); }

bool PixelsWanted() {
  auto& d = D();
  return !d.shotDue || !d.pendingShots.empty() || d.shotDue();
}

void FramePresented(bool drawn) {
  D().lastSkipped = !drawn;
  if (drawn) TakePendingShots();
}
}  // namespace detail

}  // namespace plat
