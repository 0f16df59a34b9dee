// The weapons' part of a race: the item-box and projectile templates, the boxes on the
// course, the projectiles in flight and the launches a net race sends to the peer, and what
// they do (RaceItems.cpp). Each call during the race takes a view of it (cars, player, road,
// flags) and tells what happened through the view as it happens, for the race to say.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "race/CarMaterial.h"
#include "race/CommentEvents.h"
#include "race/ObjectMaterial.h"
#include "race/RoadPiece.h"
#include "race/WeaponRun.h"

using ObjectList = std::vector<std::unique_ptr<CObjectMaterial>>;

// What the loading gives every template and box it makes.
struct WeaponLoad {
  void* window = nullptr;  // the window their sounds belong to
  bool models = true;      // false: no meshes and no sound devices (tests)
  int hide = 0, mute = 0;  // copied into every object made
};

// What a call of the weapons' work during the race sees of it.
struct WeaponView {
  const CarList& cars;
  int carCount;           // the cars the course fields (the first of `cars`)
  int playerCar;          // the player's index in `cars`
  CCarMaterial* player;   // null when there is none
  WeaponLoad load;        // for what is launched
  WeaponRun& run;         // the serials
  const std::vector<std::unique_ptr<RoadPiece>>& road;
  bool net;               // a net match: our own launches go to the peer
  bool commenting;        // the commentary runs: warnings, hits and pick-ups are told
  // Says what happened, as it happens: the line comes between the sounds around it.
  std::function<void(const comment::Item&)> tell;
};

struct RaceWeapons {
  // Item-box kind templates, the boxes on the course, the projectile templates (100 thunder,
  // 6 laser, 5 missile, 7 oil) and the projectiles in flight.
  ObjectList m_arItemKind, m_arItemBox, m_arWeaponKind, m_arProjectile;
  // Our own launches not yet sent to the peer: kind and serial.
  std::vector<unsigned> m_arNetEventKind, m_arNetEventSerial;
  int m_nApproachPiece = -1;  // the piece of the box whose kind was said last

  // The first template of the kind in the list; null when there is none.
  static CObjectMaterial* FindKind(const ObjectList& templates, int kind);
  // The index of the car one place ahead of the car; -1 for the leader.
  static int TargetOf(const CarList& cars, const CCarMaterial& car);

  // A template with its model from "material", parked off the course, at the game-sound volume.
  static std::unique_ptr<CObjectMaterial> MakeTemplate(const WeaponLoad& load, const std::string& model,
                                                       const std::string& texture, int kind);
  // The projectile templates.
  void LoadWeapons(const WeaponLoad& load);
  // The item-box templates; with `place`, a box on every twentieth piece of the road away from
  // both ends, its lane and kind drawn from the game's generator.
  void PlaceItemBoxes(const WeaponLoad& load, const std::vector<std::unique_ptr<RoadPiece>>& road, bool place);

  // A launch of the car's weapon of the kind (laser, missile or oil) when it has one and, for
  // a missile, a car ahead to home on; `serial` 0 for our own launch (it takes the run's next),
  // else the peer's. Returns the launch to be told, or nothing when nothing left.
  std::optional<comment::Item> Fire(const WeaponView& race, int kind, CCarMaterial& car, int serial);

  // The projectiles' flight, a missile turning to its target; the player is warned once of
  // one coming for it.
  void MoveProjectiles(const WeaponView& race);
  // Projectiles and boxes that are over leave the lists; a shot that ended without a hit is
  // told as missed when the player was aimed at or aimed it.
  void RemoveSpent(const WeaponView& race);

  // Projectiles and item boxes against one car: the first shot that hits it spins it, every
  // box it met on its way through this frame is taken. Returns the hits of the player's shots.
  int HitObjects(const WeaponView& race, CCarMaterial& car);
  // Whether the car met the standing object anywhere on its way through this frame.
  static bool SweptHit(CObjectMaterial& tmpl, CCarMaterial& car);

  // The thunder's decision, every 10 to 15 s of the run's clock: a car drawn (the leader
  // likelier) is struck where it stands on a thunder piece. Returns whether one was struck.
  bool ThunderStrike(const WeaponView& race);
  // One of the player's turbos, while it has any.
  static void UseTurbo(CCarMaterial& player);

  // The loops of the box kinds just ahead of the player, the nearest heard from where the ear
  // can aim for it; the kind of a box coming within hearing is said in a word (`say`) while
  // the commentary runs and the voice is free (`voiceFree`), unless too late to steer by.
  void ItemApproachSounds(const WeaponView& race, const std::function<bool()>& voiceFree,
                          const std::function<void(const std::string&)>& say);

  // Projectiles and item boxes, each drawn with the template of its kind.
  void Draw();
};
