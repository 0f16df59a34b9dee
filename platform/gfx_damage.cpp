// The damage probe: a frame's draws are noted as what each shows and where, and compared
// with those of the frame shown last. A frame that repeats it is neither drawn nor shown
// again; one that changes in places is drawn there only, by replaying what was recorded.
#include <algorithm>

#include "platform/gfx_internal.h"
#include "platform/harness.h"
#include "platform/window.h"

namespace plat::gfx {

namespace detail {

namespace {
bool g_probing = false;
// The largest damage composed on the CPU: a menu's changing band is a few tens of thousands
// of pixels; a larger change goes to the software rasteriser, whose threads share it.
constexpr int64_t kSoftMostPixels = 256 * 1024;
}  // namespace

bool PixelsUnseen() { return !plat::detail::PixelsWanted() || plat::IsOutOfSight(); }
bool Probing() { return g_probing; }
void SetProbing(bool on) { g_probing = on; }

uint64_t Unrepeatable() {
  static uint64_t n = 0;
  return Hash().Add(++n).Add(0x3D).h;
}

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect Intersection(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace detail

using namespace detail;

bool Device::BeginProbe() {
  auto& im = *impl_;
  im.probed = im.unchanged = im.clipped = false;
  im.drawn.clear();
  im.recorded.clear();
  im.notedAny = im.softDrawn = false;
  if (PixelsUnseen()) return false;
  im.probing = true;
  SetProbing(true);
  return true;
}

bool Device::EndProbe() {
  auto& im = *impl_;
  if (!im.probing) return true;
  im.probing = false;
  SetProbing(false);
  im.probed = true;
  const bool draw = im.Compare();
  if (draw && !(im.clipped && im.ComposeSoft())) im.Replay();
  im.recorded.clear();
  return draw;
}

bool Device::Impl::Compare() {
  if (!shownKnown || drawn.size() != shown.size()) return true;
  bool changed = false;
  Rect d{};
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].what == shown[i].what) continue;
    Rect both = Union(drawn[i].where, shown[i].where);
    d = changed ? Union(d, both) : both;
    changed = true;
  }
  if (!changed) {
    unchanged = true;
    return false;
  }
  damage = Intersection(d, Whole());
  if (damage.right == damage.left || damage.bottom == damage.top) {
    // What changed lies outside the frame: the back buffer already shows this frame.
    shown.swap(drawn);
    unchanged = true;
    return false;
  }
  const Rect w = Whole();
  clipped = damage.left > w.left || damage.top > w.top || damage.right < w.right || damage.bottom < w.bottom;
  return true;
}

bool Device::Impl::ComposeSoft() {
  const Rect a = damage;
  auto reaches = [&a](const Rect& r) {
    return r.left < a.right && r.right > a.left && r.top < a.bottom && r.bottom > a.top;
  };
  // The damage must be small for this to pay: the software rasteriser is quicker at large areas.
  if (static_cast<int64_t>(a.right - a.left) * (a.bottom - a.top) > kSoftMostPixels) return false;
  readBack.resize(static_cast<size_t>(a.right - a.left) * (a.bottom - a.top));
  SoftTarget t{a, readBack.data()};
  bool cleared = false;
  for (const Recorded& r : recorded) {
    // A draw without a CPU form goes to GL wherever it lies: its replay may change more than
    // pixels (a kept painting's key). One with a CPU form that leaves the damage alone is passed.
    if (!r.soft) return false;
    if (!reaches(r.where)) continue;
    // What lay in the damage before is not at hand here, so a clear must come first.
    if (!cleared && !r.fills) return false;
    if (!r.soft(r.st, t)) return false;
    cleared = true;
  }
  if (!cleared) return false;
  softDrawn = true;
  ++softFrames;
  return true;
}

void Device::Impl::Replay() {
  // Each draw under the state it was made with; the frame's last state stays in force.
  const State last = st;
  for (auto& r : recorded) {
    st = r.st;
    r.draw();
  }
  st = last;
}

}  // namespace plat::gfx
