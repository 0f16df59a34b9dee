// Clock: the 32-bit millisecond tick count, calendar time and sleeping.
// Headless: virtual time that starts at a fixed non-zero tick and a fixed date and moves
// only when the message loop advances to its next due event.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>

namespace plat {

uint32_t GetTickCount();
// Calendar time in seconds since the epoch (what time() gives).
std::time_t CalendarTime();
// Broken-down local time of a calendar time (localtime_r).
std::tm LocalTime(std::time_t t);
// Real: sleeps. Headless: returns at once (virtual time only moves in the loop).
void Sleep(uint32_t ms);
// Milliseconds since Startup (virtual in headless): the trace's `t`.
uint32_t ElapsedMs();

// Headless only: listeners told each time virtual time moves from one tick to another,
// so that e.g. the loopback audio renders exactly that span. Returns an id for removal.
using TimeListener = std::function<void(uint32_t fromTick, uint32_t toTick)>;
int AddTimeListener(TimeListener fn);
void RemoveTimeListener(int id);

namespace detail {
void AdvanceVirtualTime(uint32_t toTick);  // loop only
constexpr uint32_t kHeadlessStartTick = 1000000;
// 2007-03-15 09:00:00 UTC: a fixed date for reproducible stamps.
constexpr std::time_t kHeadlessStartTime = 1173949200;
}

}  // namespace plat
