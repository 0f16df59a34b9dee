/*
 * Gives the program one notion of time: the steady clock, or when headless a tick that stands
 * still until AdvanceVirtualTime moves it and tells the listeners which span has passed. Headless
 * calendar time is derived from that same tick.
 */
#include "platform/clock.h"

#include <chrono>
#include <map>
#include <thread>

#include "platform/platform.h"

namespace plat {

namespace {
uint32_t g_virtualTick = detail::kHeadlessStartTick;
uint32_t RealTick() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
const uint32_t g_startTick = IsHeadless() ? detail::kHeadlessStartTick : RealTick();
std::map<int, TimeListener>& Listeners() {
  static std::map<int, TimeListener> l;
  return l;
}
}  // namespace

uint32_t GetTickCount() { return IsHeadless() ? g_virtualTick : RealTick(); }

uint32_t ElapsedMs() { return GetTickCount() - g_startTick; }

std::time_t CalendarTime() {
  if (IsHeadless()) return detail::kHeadlessStartTime + static_cast<std::time_t>((g_virtualTick - g_startTick) / 1000);
  return std::time(nullptr);
}

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

void Sleep(uint32_t ms) {
  if (IsHeadless()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int AddTimeListener(TimeListener fn) {
  static int next = 1;
  Listeners()[next] = std::move(fn);
  return next++;
}

void RemoveTimeListener(int id) { Listeners().erase(id); }

namespace detail {
void AdvanceVirtualTime(uint32_t toTick) {
  // The signed difference orders ticks across the 32-bit wrap: from 0xFFFFFFF0 to 0x10 is +32 and
  // moves on, while an equal or earlier tick is ignored.
  if (static_cast<int32_t>(toTick - g_virtualTick) <= 0) return;
  uint32_t from = g_virtualTick;
  g_virtualTick = toTick;
  for (auto& [id, fn] : Listeners()) fn(from, toTick);
}
}  // namespace detail

}  // namespace plat
