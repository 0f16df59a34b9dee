// What the race asks the commentary to say: one type per event, carrying what the line tells.
// The enumerators' values are the announcer's phrase codes for them.
#pragma once

namespace comment {

// The start comment at the green light, and the second one two seconds later.
enum class StartForm : int { Green = 0, Settled = 1 };
struct Start {
  StartForm form;
};

// A rival joining the race from where it waited, and the first and second of a rival's
// special moves; `item` picks the line (the rival's index, or 3 for a guard's jump).
enum class RivalKind : int { Joins = 0, FirstMove = 1, SecondMove = 2 };
struct RivalMove {
  RivalKind kind;
  int item;
};

// What happened with an item box or a weapon.
enum class ItemHappening : int {
  Picked = 0,     // the player drove through a box
  Launched = 1,   // a weapon left its car, or thunder struck one
  Struck = 2,     // a projectile hit a car
  Incoming = 4,   // a projectile is coming for the player
  Missed = 5,     // a projectile aimed at or by the player ended without a hit
  Withstood = 6,  // thunder met a car with the power body
};
struct Item {
  ItemHappening what;
  int kind;   // ItemKind
  int carNo;  // 0-based
};

// The player's car against the road or another car.
enum class CrashKind : int { WallFirstSide = 1, WallSecondSide = 2, Cars = 3, Skid = 4 };
struct Crash {
  CrashKind kind;
  int first = 0, second = 0;  // the two cars of a crash between cars, 0-based
};

struct RearEnd {
  int rammer, victim;  // 0-based car numbers
};

enum class FinishKind : int { PlayerFirst = 1, PlayerPlaced = 2, OtherCar = 3 };
struct Finish {
  FinishKind kind;
  int carNo;
};

}  // namespace comment
