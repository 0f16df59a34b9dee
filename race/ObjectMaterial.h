// An object that flies from a car along its heading, or stands where it was put: the race's
// projectiles (laser, missile, oil, thunder), its item boxes and the kind templates they are
// tested and drawn with, the driving school's lesson markers and a net race's shared course
// objects. It knows its speed, range and lifetime; the race decides what a hit means.
//
// Sound slots 0, 1 and 2 of its player follow it; slot 1 is its running sound.
#pragma once
#include <cstdint>

#include "display/Material.h"
#include "platform/math3d.h"

class CObjectMaterial : public CMaterial {
 public:
  CObjectMaterial();
  ~CObjectMaterial() override;

  // Starts the object from a car (any object): its place, heading, corners, launch point and time.
  void Launch(const CMaterial& car);
  // One update: moves along the heading while m_bMoving, carries its sounds along, and sets
  // m_bOver past the range or the lifetime.
  void Move();
  // Turns the object to face the target in the ground plane.
  void FaceTo(const CMaterial& target);
  // The displacement of one update: (m_fSpeed + 1) x factor (0 counts as 1) x g_fSpeedFactor.
  plat::Vec3 GetVelocity(int factor) const;
  // 0 starts the running sound (slot 1, looping), anything else stops it; a repeat does nothing.
  void SetSoundOff(int off);

  float m_fSpeed = 0;
  int m_nSpeedFactor = 0;
  int m_bOver = 0;
  int m_bUnspent = 1;
  int m_nRange = 0;           // 0 or less: no limit
  plat::Vec3 m_vLaunch{0, 0, 0};
  uint32_t m_dwLaunchTick = 0;
  int m_nShooter = -1;        // the car it never hits
  int m_nPiece = -1;          // item boxes and course objects: the road piece they stand on
  int m_bSoundOff = 1;
  int m_bMoving = 1;
  int m_nTarget = -1;         // homing target (car index)
  int m_nCommentShooter = -1; // the shooter the commentary names; -1 none
  int m_bWarned = 0;
  int m_nLifetime = 0;        // ms after the launch; 0 or less: none
  int m_nSerial = 0;          // names a projectile between two games

 private:
  void PlaceSounds();
};
