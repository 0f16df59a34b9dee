// Item boxes, weapons, turbo and thunder: the templates the loading makes, the boxes laid along
// the road, launches from the keys, the computer drivers and the peer, the projectiles' flight,
// their hits on cars and box pick-ups, the approach sounds of boxes ahead, and their drawing.
// The weapons' part does the work; the race's methods hand it their view and say its lines.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/random.h"
#include "race/ItemKinds.h"
#include "race/ZuvRaceGame.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"

WeaponRun& WeaponRun::Game() {
  static WeaponRun run;
  return run;
}

namespace {

// (R + 1) / 32767 for the next value of the generator: a little above 0 up to just above 1.
double Draw01() { return (plat::Rand() + 1) / 32767.0; }

struct ItemKindFiles {
  int nKind;
  const char* picture;
  const char* loop;
  const char* pickup;
};
const std::array<ItemKindFiles, 7> kItemKinds = {{
    {kRepairBox, "box_kaihuku.PNG", "sound\\powerupwhile.zwv", "sound\\kaihuku.zwv"},
    {kDamageBox, "box_kaihukudamage.PNG", "sound\\powerdownwhile.zwv", "sound\\bom.zwv"},
    {kSpeedUpBox, "box_speed.PNG", "sound\\powerupwhile.zwv", "sound\\speedup.zwv"},
    {kSpeedDownBox, "box_speeddown.PNG", "sound\\powerdownwhile.zwv", "sound\\bom.zwv"},
    {kMissile, "box_missile.PNG", "sound\\powerupwhile.zwv", "sound\\getmissile.zwv"},
    {kOil, "box_oile.PNG", "sound\\powerupwhile.zwv", "sound\\speedup.zwv"},
    {kSpinBox, "box_spin.PNG", "sound\\powerdownwhile.zwv", "sound\\bom.zwv"},
}};

// What a box of each kind is called as it comes within hearing; the box of unknown content
// shows a question mark.
const char* BoxName(int kind) {
  switch (kind) {
    case kRepairBox: return "しゅうりボックス";
    case kDamageBox: return "はてなボックス";
    case kSpeedUpBox: return "スピードボックス";
    case kSpeedDownBox: return "ダメージボックス";
    case kMissile: return "ミサイルボックス";
    case kOil: return "オイルボックス";
    case kSpinBox: return "スピンボックス";
    default: return "";
  }
}

// The approach loop of a box starts this many pieces ahead: some seconds at race speed.
constexpr int kBoxHeardPieces = 12;
// Nearer than this its name would come after the box.
constexpr int kBoxNamedPieces = 4;
// Its distance law: full level from here in, 1/d out to the far limit.
constexpr float kBoxNear = 250.0f, kBoxFar = 2000.0f;
// Far off, the side of a box would be a fraction of a degree: its loop is heard in the
// direction it would have this far ahead, so the ear can aim for it early.
constexpr float kBoxAimDistance = 15.0f;

struct WeaponFiles {
  int nKind;
  const char* model;
  const char* launch;
};
const std::array<WeaponFiles, 4> kWeapons = {{
    {kThunder, "thunder.x", "sound\\thunder.zwv"},
    {kLaser, "Lazer.x", "sound\\Lazer1.zwv"},
    {kMissile, "misairu.x", "sound\\Lazer1.zwv"},
    {kOil, "oile.x", "sound\\oile.zwv"},
}};
constexpr const char* kWeaponHit = "sound\\Bom2.zwv";

// A template stands in for a box or a projectile: it takes the object's corners, place and
// heading. The turn is set here too, since the box test reads it and the template's last
// draw may have been of another object.
void TakePlace(CObjectMaterial& tmpl, const CObjectMaterial& obj) {
  obj.CopyQuad(tmpl);
  tmpl.m_vPos = obj.m_vPos;
  tmpl.m_fHeading = obj.m_fHeading;
  tmpl.m_mRotation = plat::RotationY(obj.m_fHeading);
}

// A weapon template's launch or hit sound is heard from the car that fired or was hit: the
// template itself stands wherever it was last tested, and a sound never placed is heard at
// the listener. Placed again after the play, since the first play loads the slot.
void PlayAt(CObjectMaterial& tmpl, int slot, const CCarMaterial& car) {
  tmpl.SetSoundPos(slot, car.m_vPos.x, car.m_vPos.y, car.m_vPos.z);
  tmpl.PlaySound(slot, 0, 0);
  tmpl.SetSoundPos(slot, car.m_vPos.x, car.m_vPos.y, car.m_vPos.z);
}

}  // namespace

CObjectMaterial* RaceWeapons::FindKind(const ObjectList& templates, int kind) {
  for (const auto& t : templates)
    if (t && t->m_nKind == kind) return t.get();
  return nullptr;
}

// ---- loading

std::unique_ptr<CObjectMaterial> RaceWeapons::MakeTemplate(const WeaponLoad& load, const std::string& model,
                                                            const std::string& texture, int kind) {
  auto t = std::make_unique<CObjectMaterial>();
  t->m_bHide = load.hide;
  t->m_bMute = load.mute;
  if (load.models) t->LoadMesh("material", model, texture);
  t->m_nKind = kind;
  // Parked off the course; it only stands in for boxes and projectiles.
  t->m_vPos.x = 0;
  t->m_vPos.z = -1000;
  t->m_bMoving = 0;
  if (load.models) t->InitSound(load.window, "");
  t->m_bFixedVolume = 1;
  t->m_nFixedVolume = g_nSoundVol[1];
  return t;
}

void RaceWeapons::LoadWeapons(const WeaponLoad& load) {
  for (const WeaponFiles& w : kWeapons) {
    auto t = MakeTemplate(load, w.model, "", w.nKind);
    t->AddSound(0, w.launch, 0);
    t->AddSound(2, kWeaponHit, 0);
    m_arWeaponKind.push_back(std::move(t));
  }
}

void RaceWeapons::PlaceItemBoxes(const WeaponLoad& load, const std::vector<std::unique_ptr<RoadPiece>>& road,
                                 bool place) {
  for (const ItemKindFiles& k : kItemKinds) {
    auto t = MakeTemplate(load, "box_item.x", k.picture, k.nKind);
    // A box is heard from seconds ahead, and grows louder all the way in.
    t->m_Sound.m_fMinDistance = kBoxNear;
    t->m_Sound.m_fMaxDistance = kBoxFar;
    t->AddSound(1, k.loop, 0);
    t->AddSound(2, k.pickup, 0);
    m_arItemKind.push_back(std::move(t));
  }
  if (!place) return;
  const int n = static_cast<int>(road.size());
  CMaterial piece;
  for (int j = 3; j < n - 3; ++j) {
    if (j % 20 != 0) continue;
    const int lane = static_cast<int>(2.0 * Draw01()) - 1;
    const int index = std::min(static_cast<int>(7.0 * Draw01()), 6);
    piece.SetRoadPiece(*road[static_cast<size_t>(j)]);
    auto box = std::make_unique<CObjectMaterial>();
    box->m_bHide = load.hide;
    box->m_bMute = load.mute;
    box->m_vPos = piece.GetLanePos(lane);
    box->m_nKind = kItemKinds[static_cast<size_t>(index)].nKind;
    box->m_nPiece = j;
    box->m_bMoving = 0;
    m_arItemBox.push_back(std::move(box));
  }
}

WeaponLoad CZuvRaceGame::WeaponLoading() const {
  WeaponLoad load;
  load.window = m_hWnd;
  load.models = m_bLoadModels != 0;
  load.hide = m_bObjectHide;
  load.mute = m_bObjectMute;
  return load;
}

void CZuvRaceGame::LoadWeapons() { m_Weapons.LoadWeapons(WeaponLoading()); }

// Boxes of a net race come from the host; the driving school has none.
void CZuvRaceGame::PlaceItemBoxes() {
  m_Weapons.PlaceItemBoxes(WeaponLoading(), m_arRoadPiece, m_bItems && m_bNetMatch != 1);
}

// ---- weapons

int RaceWeapons::TargetOf(const CarList& cars, const CCarMaterial& car) {
  // The leader has nobody ahead; the rivals still waiting at a joined course's join pieces
  // are not ranked yet (place 0) and must not count as its target.
  if (car.m_nPlace <= 1) return -1;
  for (size_t i = 0; i < cars.size(); ++i) {
    const CCarMaterial& o = *cars[i];
    if (&o != &car && o.m_nPlace == car.m_nPlace - 1) return static_cast<int>(i);
  }
  return -1;
}

int CZuvRaceGame::FindTargetCar(const CCarMaterial& car) const { return RaceWeapons::TargetOf(m_arCar, car); }

std::optional<comment::Item> RaceWeapons::Fire(const WeaponView& race, int kind, CCarMaterial& car, int serial) {
  auto p = std::make_unique<CObjectMaterial>();
  p->m_bHide = race.load.hide;
  p->m_bMute = race.load.mute;
  p->Launch(car);
  p->m_nKind = kind;
  p->m_vPos.y = 0.5f;
  p->m_nCommentShooter = car.m_nCarNo;
  switch (kind) {
    case kLaser:
      p->m_nSpeedFactor = 5;
      p->m_nRange = 700;
      break;
    case kMissile:
      p->m_nSpeedFactor = 3;
      p->m_nRange = 1000;
      p->m_nTarget = TargetOf(race.cars, car);
      // The leader has nobody to home on: nothing leaves and nothing is used.
      if (p->m_nTarget < 0) return std::nullopt;
      break;
    case kOil:
      p->m_nSpeedFactor = 0;
      p->m_nRange = 0;
      p->m_bMoving = 0;
      break;
    default:
      return std::nullopt;
  }
  int& ammo = car.m_nAmmo[kind];
  if (ammo < 1) {
    ammo = 0;
    return std::nullopt;
  }
  ammo -= 1;
  p->m_nMode = 2;
  p->m_nShooter = car.m_nCarNo;
  p->m_fSpeed = static_cast<float>(car.m_dSpeed);
  const int given = serial;
  if (serial == 0) serial = ++race.run.nSerial;
  p->m_nSerial = serial;
  if (CObjectMaterial* t = FindKind(m_arWeaponKind, kind)) PlayAt(*t, 0, car);
  m_arProjectile.push_back(std::move(p));
  // Only our own launches go to the peer; a replayed one came from there.
  if (race.net && given == 0) {
    m_arNetEventKind.push_back(static_cast<unsigned>(kind));
    m_arNetEventSerial.push_back(static_cast<unsigned>(serial));
  }
  return comment::Item{comment::ItemHappening::Launched, kind, car.m_nCarNo};
}

WeaponView CZuvRaceGame::WeaponsView() {
  return WeaponView{m_arCar,
                    m_nCarCount,
                    m_nPlayerCar,
                    PlayerCar(),
                    WeaponLoading(),
                    *m_pWeaponRun,
                    m_arRoadPiece,
                    m_bNetMatch == 1,
                    m_Talk.m_nCommentPhase != 0,
                    [this](const comment::Item& e) { m_Talk.m_strComment = SayComment(e); }};
}

void CZuvRaceGame::FireWeapon(int kind, CCarMaterial& car, int serial) {
  if (const auto launched = m_Weapons.Fire(WeaponsView(), kind, car, serial)) {
    m_Talk.m_strComment = SayComment(*launched);
    m_MessagePanel.SetText(m_Talk.m_strComment);
  }
}

namespace {
const char* WeaponName(int kind) {
  switch (kind) {
    case kLaser: return "レーザー";
    case kMissile: return "ミサイル";
    case kOil: return "オイル";
    default: return "";
  }
}
}  // namespace

void CZuvRaceGame::SayLine(const std::string& text) {
  g_AquesTalkDll.Speak(text);
  m_MessagePanel.SetText(text);
}

void CZuvRaceGame::PlayerWeapon(int kind) {
  CCarMaterial* player = PlayerCar();
  if (!player) return;
  // A key that launches nothing says why, so a player by ear does not wait for a shot.
  if (player->m_nAmmo[kind] < 1) {
    SayLine(std::string(WeaponName(kind)) + "が、ありません");
    return;
  }
  if (kind == kMissile && FindTargetCar(*player) < 0) {
    SayLine("まえに、くるまが、いません");
    return;
  }
  FireWeapon(kind, *player, 0);
}

void CZuvRaceGame::SayStock() {
  CCarMaterial* player = PlayerCar();
  if (!player) return;
  std::string text;
  for (int kind : {kLaser, kMissile, kOil}) text += std::string(WeaponName(kind)) + std::to_string(player->m_nAmmo[kind]) + "、";
  text += "ターボ" + std::to_string(std::max(player->m_Param.nTurbo, 0));
  SayLine(text);
}

void RaceWeapons::MoveProjectiles(const WeaponView& race) {
  const int cars = static_cast<int>(race.cars.size());
  for (auto& p : m_arProjectile) {
    if (p->m_nKind == kMissile && p->m_nTarget >= 0 && p->m_nTarget < cars)
      p->FaceTo(*race.cars[static_cast<size_t>(p->m_nTarget)]);
    p->Move();
    if (race.player && p->m_nTarget == race.playerCar && !p->m_bWarned && p->m_nCommentShooter != -1 &&
        race.commenting) {
      race.tell(comment::Item{comment::ItemHappening::Incoming, p->m_nKind, race.player->m_nCarNo});
      p->m_bWarned = 1;
    }
  }
}

void RaceWeapons::RemoveSpent(const WeaponView& race) {
  const CCarMaterial* player = race.player;
  const int cars = static_cast<int>(race.cars.size());
  for (size_t i = m_arProjectile.size(); i-- > 0;) {
    CObjectMaterial& p = *m_arProjectile[i];
    if (!p.m_bOver) continue;
    if (p.m_bUnspent == 1 && player) {
      // It ended without a hit: a miss, when the player was aimed at or aimed it.
      if (p.m_nTarget == race.playerCar)
        race.tell(comment::Item{comment::ItemHappening::Missed, p.m_nKind, player->m_nCarNo});
      if (p.m_nCommentShooter == player->m_nCarNo && p.m_nTarget >= 0 && p.m_nTarget < cars)
        race.tell(comment::Item{comment::ItemHappening::Missed, p.m_nKind,
                                race.cars[static_cast<size_t>(p.m_nTarget)]->m_nCarNo});
    }
    m_arProjectile.erase(m_arProjectile.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (size_t i = m_arItemBox.size(); i-- > 0;)
    if (m_arItemBox[i]->m_bOver == 1) m_arItemBox.erase(m_arItemBox.begin() + static_cast<std::ptrdiff_t>(i));
}

void CZuvRaceGame::MoveProjectiles() { m_Weapons.MoveProjectiles(WeaponsView()); }

void CZuvRaceGame::RemoveSpentObjects() { m_Weapons.RemoveSpent(WeaponsView()); }

// ---- hits on one car: projectiles, then item boxes

int RaceWeapons::HitObjects(const WeaponView& race, CCarMaterial& car) {
  // A hidden car (the school's standing cars) is not on the road: it takes no box and stops
  // no shot.
  if (car.m_bHide) return 0;
  int playerHits = 0;
  for (auto& p : m_arProjectile) {
    if (p->m_nShooter == car.m_nCarNo) continue;
    CObjectMaterial* t = FindKind(m_arWeaponKind, p->m_nKind);
    if (!t) continue;
    TakePlace(*t, *p);
    if (!t->HitTest(car)) continue;
    car.m_vPos = car.m_vPrevPos;
    if (race.player && p->m_nShooter == race.player->m_nCarNo) ++playerHits;
    if (race.commenting) race.tell(comment::Item{comment::ItemHappening::Struck, p->m_nKind, car.m_nCarNo});
    PlayAt(*t, 2, car);
    car.SpinState(p->m_nKind == kOil ? SpinKind::Oil : SpinKind::Struck);
    car.Update();
    p->m_bUnspent = 0;
    p->m_bOver = 1;
    break;
  }
  for (auto& box : m_arItemBox) {
    CObjectMaterial* t = FindKind(m_arItemKind, box->m_nKind);
    if (!t) continue;
    TakePlace(*t, *box);
    if (!SweptHit(*t, car)) continue;
    CCarMaterial::TakeItem(*t, car);
    box->m_bUnspent = 0;
    box->m_bOver = 1;
    if (car.m_nDriver == kDriverPlayer) {
      t->PlaySound(2, 0, 0);
      if (race.commenting) race.tell(comment::Item{comment::ItemHappening::Picked, box->m_nKind, car.m_nCarNo});
    }
  }
  return playerHits;
}

void CZuvRaceGame::HitObjects(CCarMaterial& car) { m_nPlayerHits += m_Weapons.HitObjects(WeaponsView(), car); }

bool RaceWeapons::SweptHit(CObjectMaterial& tmpl, CCarMaterial& car) {
  // At race speed a car moves further in a frame than a box is deep: the way it came is
  // tested in steps, or a box aimed for dead ahead could be passed through untouched. A jump
  // much longer than any frame's drive (carried back to the road) is tested where it ends.
  constexpr float kStep = 2.0f, kLongest = 80.0f;
  const plat::Vec3 end = car.m_vPos, from = car.m_vPrevPos;
  const plat::Vec3 way = end - from;
  const float len = std::sqrt(way.x * way.x + way.z * way.z);
  const int steps = len > kLongest ? 1 : std::max(1, static_cast<int>(std::ceil(len / kStep)));
  bool hit = false;
  for (int k = 1; k <= steps && !hit; ++k) {
    car.m_vPos = k == steps ? end : from + way * (static_cast<float>(k) / static_cast<float>(steps));
    hit = tmpl.HitTest(car) != 0;
  }
  car.m_vPos = end;
  return hit;
}

// ---- the approach sounds of boxes just ahead of the player

void RaceWeapons::ItemApproachSounds(const WeaponView& race, const std::function<bool()>& voiceFree,
                                     const std::function<void(const std::string&)>& say) {
  const CCarMaterial* player = race.player;
  if (!player) return;
  std::array<int, 100> near{};
  const int ahead = player->GetPieceAhead(0, 0);
  CObjectMaterial* heard = nullptr;
  for (auto& box : m_arItemBox) {
    const int g = box->m_nPiece - ahead;
    if (g < 0 || g >= kBoxHeardPieces) continue;
    if (box->m_nKind >= 0 && box->m_nKind < 100) near[static_cast<size_t>(box->m_nKind)] = 1;
    // The template sounds from the box ahead, not from wherever it was last tested.
    if (CObjectMaterial* t = FindKind(m_arItemKind, box->m_nKind)) {
      TakePlace(*t, *box);
      t->Move();
      heard = t;
    }
    if (box->m_nPiece != m_nApproachPiece && race.commenting) {
      // Its kind in a word as it comes within hearing (the loop alone tells only good from
      // bad), in the first pause of the commentary; a word too late to steer by is not said.
      const bool free = voiceFree();
      if (g < kBoxNamedPieces) {
        m_nApproachPiece = box->m_nPiece;
      } else if (free) {
        m_nApproachPiece = box->m_nPiece;
        say(std::string("まえに、") + BoxName(box->m_nKind));
      }
    }
    break;
  }
  for (int kind = 0; kind < 100; ++kind) {
    CObjectMaterial* t = FindKind(m_arItemKind, kind);
    if (!t) continue;
    if (near[static_cast<size_t>(kind)] == 1) {
      if (t->m_bSoundOff) {
        t->SetSoundOff(0);
        // A sound loaded by this start has no place yet and would be heard at the listener.
        t->SetSoundPos(1, t->m_vPos.x, t->m_vPos.y, t->m_vPos.z);
      }
    } else {
      t->SetSoundOff(1);
    }
  }
  if (heard) {
    // Along the road as far as it is, across it as if it were near.
    const plat::Vec3 fwd{std::sin(player->m_fHeading), 0, std::cos(player->m_fHeading)};
    const plat::Vec3 right{fwd.z, 0, -fwd.x};
    const plat::Vec3 rel = heard->m_vPos - player->m_vPos;
    const float along = rel.x * fwd.x + rel.z * fwd.z, across = rel.x * right.x + rel.z * right.z;
    const float widen = std::max(1.0f, along / kBoxAimDistance);
    const plat::Vec3 at = player->m_vPos + fwd * along + right * (across * widen);
    heard->SetSoundPos(1, at.x, heard->m_vPos.y, at.z);
    // The box stands still, but the listener drives at it: with the race's strong Doppler the
    // figure would rise by up to half its pitch with speed, onto the guide beep. It rides with
    // the listener instead, so its notes are the same at every speed.
    const float v = static_cast<float>(player->m_dSpeed);
    heard->SetSoundVelocity(1, fwd.x * v, 0.0f, fwd.z * v);
  }
}

void CZuvRaceGame::ItemApproachSounds() {
  m_Weapons.ItemApproachSounds(
      WeaponsView(),
      [this] {
        return !(m_Talk.m_Announcer.m_Sound.GetStatus(PhraseBuffer) & plat::SOUND_STATUS_PLAYING) &&
               !g_AquesTalkDll.IsSpeaking();
      },
      [this](const std::string& line) { SayLine(line); });
}

// ---- turbo and thunder

void RaceWeapons::UseTurbo(CCarMaterial& player) {
  if (player.m_Param.nTurbo < 1) return;
  player.m_Param.nTurbo -= 1;
  player.m_nBoost = 40;
  player.PlaySound(kCarSndTurbo, 1, 0);
}

void CZuvRaceGame::UseTurbo() {
  if (CCarMaterial* player = PlayerCar()) RaceWeapons::UseTurbo(*player);
}

bool RaceWeapons::ThunderStrike(const WeaponView& race) {
  const uint32_t now = plat::GetTickCount();
  WeaponRun& run = race.run;
  if (!run.bThunderClock) {
    run.bThunderClock = 1;
    run.dwThunderTick = now;
  }
  if (now - run.dwThunderTick < static_cast<uint32_t>(run.nThunderInterval)) return false;
  run.nThunderInterval = static_cast<int>(Draw01() * 5000.0 + 10000.0);
  run.dwThunderTick = now;

  const int count = std::min(race.carCount, static_cast<int>(race.cars.size()));
  if (count < 1) return false;
  int chosen = 0;
  for (int draw = 0; draw < 3; ++draw) {
    chosen = std::min(static_cast<int>(Draw01() * count), count - 1);
    if (race.cars[static_cast<size_t>(chosen)]->m_nPlace == 1) break;
  }
  CCarMaterial& car = *race.cars[static_cast<size_t>(chosen)];
  // A hidden car is not on the road (the school's standing cars): nothing strikes it.
  if (car.m_bHide) return false;
  if (car.m_nPiece < 0 || car.m_nPiece >= static_cast<int>(race.road.size())) return false;
  if (race.road[static_cast<size_t>(car.m_nPiece)]->nCornerValue[0] != 3) return false;

  auto p = std::make_unique<CObjectMaterial>();
  p->m_bHide = race.load.hide;
  p->m_bMute = race.load.mute;
  p->Launch(car);
  p->m_nKind = kThunder;
  p->m_nTarget = TargetOf(race.cars, car);
  p->m_vPos.y = 0.5f;
  p->m_nSpeedFactor = 0;
  p->m_nRange = 0;
  p->m_bMoving = 0;
  p->m_nCommentShooter = -1;
  p->m_nMode = 2;
  p->m_fSpeed = 100.0f;
  p->m_nShooter = car.m_nCarNo;
  // Stands for the rest of this frame, so the cars around the struck one are hit too.
  p->m_nLifetime = 3;
  if (CObjectMaterial* t = FindKind(m_arWeaponKind, kThunder)) PlayAt(*t, 0, car);
  m_arProjectile.push_back(std::move(p));

  car.PlaySound(kCarSndThunder, 0, 0);
  if (car.m_bPowerBody == 1) {
    race.tell(comment::Item{comment::ItemHappening::Withstood, kThunder, car.m_nCarNo});
  } else {
    race.tell(comment::Item{comment::ItemHappening::Launched, kThunder, car.m_nCarNo});
    car.SpinOut(SpinKind::Spinner);
  }
  return true;
}

void CZuvRaceGame::ThunderStrike() {
  if (m_Weapons.ThunderStrike(WeaponsView())) m_MessagePanel.SetText(m_Talk.m_strComment);
}

// ---- drawing

void RaceWeapons::Draw() {
  for (auto& p : m_arProjectile)
    if (CObjectMaterial* t = FindKind(m_arWeaponKind, p->m_nKind)) {
      TakePlace(*t, *p);
      t->Draw();
    }
  for (auto& box : m_arItemBox)
    if (CObjectMaterial* t = FindKind(m_arItemKind, box->m_nKind)) {
      TakePlace(*t, *box);
      t->Draw();
    }
}
