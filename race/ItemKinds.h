// Kinds of item boxes and weapons, as a box's or projectile's m_nKind, an ammunition slot and
// the commentary's item numbers hold them. Boxes and weapons share one numbering: picking a
// missile or oil box fills the slot the weapon of that kind fires from.
#pragma once

enum ItemKind : int {
  kRepairBox = 1,     // repairs damage
  kDamageBox = 2,     // adds damage
  kSpeedUpBox = 3,
  kSpeedDownBox = 4,
  kMissile = 5,       // the box and the homing weapon
  kLaser = 6,         // a weapon only: every car carries it
  kOil = 7,           // the box and the slick it leaves
  kSpinBox = 8,
  kThunder = 100,     // the strike from the sky, no box
};
