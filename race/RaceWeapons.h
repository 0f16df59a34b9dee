// The weapons' part of a race: the item-box and projectile templates, the boxes on the
// course, the projectiles in flight and the launches a net race sends to the peer.
#pragma once
#include <memory>
#include <vector>

#include "race/ObjectMaterial.h"

using ObjectList = std::vector<std::unique_ptr<CObjectMaterial>>;

struct RaceWeapons {
  // Item-box kind templates, the boxes on the course, the projectile templates (100 thunder,
  // 6 laser, 5 missile, 7 oil) and the projectiles in flight.
  ObjectList m_arItemKind, m_arItemBox, m_arWeaponKind, m_arProjectile;
  // Our own launches not yet sent to the peer: kind and serial.
  std::vector<unsigned> m_arNetEventKind, m_arNetEventSerial;
  int m_nApproachPiece = -1;  // the piece of the box whose kind was said last

  // The first template of the kind in the list; null when there is none.
  static CObjectMaterial* FindKind(const ObjectList& templates, int kind);
};
