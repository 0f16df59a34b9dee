// The two games of a net match: the net states, and the race packets they exchange through
// their lobby clients (the payloads of game-data blocks).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
  DEF_NETSTAT_NONE = 0,
  DEF_NETSTAT_INIT = 1,
  DEF_NETSTAT_INIT2 = 2,
  DEF_NETSTAT_GAME = 5,
};

enum : int {
  DEF_NETPKT_SETUP = 0,
  DEF_NETPKT_COURSEOBJ = 1,
  DEF_NETPKT_CARSTATE = 4,
  DEF_NETPKT_EVENT = 5,
  DEF_NETPKT_OBJSTATE = 6,
  DEF_NETPKT_EQUIP = 7,
};

constexpr size_t kNetSetupSize = 300;
constexpr size_t kNetCourseObjectSize = 24;
constexpr size_t kNetCarStateSize = 248;
constexpr size_t kNetEventSize = 12;
constexpr size_t kNetObjectStateSize = 32;
constexpr size_t kNetEquipSize = 80;

class CCarMaterial;
class CObjectMaterial;

namespace net_packet {
void PutFloat(uint8_t* p, float v);
void PutDouble(uint8_t* p, double v);
float GetFloat(const uint8_t* p);
double GetDouble(const uint8_t* p);

std::vector<uint8_t> Setup(int race, int courseMode, int course);

// The host's set-up as the guest takes it over.
struct SetupValues {
  int race = 0, courseMode = 0, course = 0, maxCars = 2, lapOverride = 1, carLevel = 0;
};
// Reads a set-up packet; false unless it is one the host's menus can make.
bool ReadSetup(const uint8_t* packet, size_t size, SetupValues& out);
std::vector<uint8_t> Equip(const int (&equip)[10]);
// One record per object; positions truncated toward zero.
std::vector<uint8_t> CourseObjects(const std::vector<const CObjectMaterial*>& objects);
// +48 the sender's race time so far and +52 at its goal (0 until then), in ms by its own clock:
// the two games place the cars by these, so both name the same winner.
std::vector<uint8_t> CarState(int carNumber, const CCarMaterial& car, int raceMs = 0, int goalMs = 0);
std::vector<uint8_t> Event(int kind, int carIndex, int serial);
std::vector<uint8_t> ObjectState(const CObjectMaterial& object);
// Overwrites the peer's car from a car-state packet (+20 is not read). Refused (false, car
// untouched) when a number is not finite; counts are held to what a car can have.
bool ApplyCarState(const uint8_t* packet, CCarMaterial& car);
}  // namespace net_packet
