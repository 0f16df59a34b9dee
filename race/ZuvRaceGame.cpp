// The race object, its start and countdown, the frame, road tracking and collisions, the
// running order and the keys.
#include "race/ZuvRaceGame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/GameGlobals.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/loop.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"


namespace {

// A car's piece brought into its lap: p - n past the end, 0 below the start.
int WrapOnce(int p, int n) {
  // Only one lap is taken off, so p must stay below 2n: with n = 40, 43 gives 3 and -2 gives 0,
  // but 85 would give 45. With n = 0 a p of 0 comes back as 0, so callers still have to check the
  // result against the list they index.
  if (p > n - 1) return p - n;
  if (p < 0) return 0;
  return p;
}

// Counts the car's own piece list, not the race's m_arRoadPiece; it is 0 for a car that was given
// no pieces.
int LapLength(const CCarMaterial& car) { return static_cast<int>(car.m_arPiece.size()); }

int Progress(const CCarMaterial& car) { return car.GetProgress(); }

}  // namespace

CZuvRaceGame::CZuvRaceGame() {
  m_Talk.m_dwLastCommentTick = plat::GetTickCount();
  m_Guide.m_bOff = 0;
  m_Guide.m_bReverse = 0;
}

CZuvRaceGame::~CZuvRaceGame() {
  // Nothing may run while the members go.
  m_bRunning = 0;
}

// Null when m_nPlayerCar is outside the list, as when no cars were loaded. The car stays owned by
// m_arCar, so the pointer must not outlive that list.
CCarMaterial* CZuvRaceGame::PlayerCar() const {
  if (m_nPlayerCar < 0 || m_nPlayerCar >= static_cast<int>(m_arCar.size())) return nullptr;
  return m_arCar[static_cast<size_t>(m_nPlayerCar)].get();
}

// ---- start and countdown

void CZuvRaceGame::StartRace() {
  const uint32_t t = plat::GetTickCount();
  if (m_arMapPoint.empty() || m_arCar.empty()) return;
  m_nCountdownStep = 0;
  for (auto& car : m_arCar) {
    car->m_dwStartTick = car->m_dwEndTick = t;
    if (m_bItems)
      // One of each on the first course, where the course number gives none: the laser has
      // no box and could never be fired there.
      for (int& a : car->m_nAmmo) a = std::max(m_nCourse, 1);
    car->Update();
  }
  m_Talk.m_strComment = SayComment(comment::Start{comment::StartForm::Green});
  m_MessagePanel.SetText(m_Talk.m_strComment);
  if (CCarMaterial* p = PlayerCar()) {
    if (!p->m_bMute) p->RestartEngineSound();
    p->m_nDriveState = kDriveNotStarted;
  }
  plat::SetTimer(TIMER_RACE_START, 5000);
  m_bRunning = 1;
}

void CZuvRaceGame::Countdown() {
  const uint32_t now = plat::GetTickCount();
  const uint32_t since = now - m_dwCountdownTick;
  switch (m_nCountdownStep) {
    case 0:
      m_dwCountdownTick = now;
      m_Hud.Signal(0).PlaySound(0, 0, 0);
      m_nCountdownStep = 1;
      break;
    case 1:
    case 2:
      if (since >= 1000) {
        m_dwCountdownTick = now;
        m_Hud.Signal(m_nCountdownStep).PlaySound(0, 0, 0);
        m_nCountdownStep += 1;
      }
      break;
    case 3:
      // The tick of board 2 is kept: the green signal comes one second after board 3.
      if (since >= 1000) {
        m_Hud.Signal(3).PlaySound(0, 0, 0);
        m_nCountdownStep = 4;
      }
      break;
    case 4:
      if (since >= 2000) {
        m_nRaceState = kRaceRunning;
        m_nCountdownStep = 5;
        m_Hud.ReleaseSignalPictures();
      }
      break;
    default:
      break;
  }
}

void CZuvRaceGame::ReleaseCars() {
  const uint32_t t = plat::GetTickCount();
  m_Talk.m_nCommentPhase = 1;
  for (auto& car : m_arCar) {
    car->m_dwStartTick = car->m_dwEndTick = t;
    car->SetDriveState(kDriveStart, 0);
  }
}

// ---- the frame

void CZuvRaceGame::Tick() {
  m_Talk.m_strComment.clear();
  if (!m_bRunning) return;
  // What waits its turn is heard before the green signal too (the guide key's line, say).
  if (m_nRaceState == kRaceLoaded || m_nRaceState == kRaceCountdown) m_Talk.m_Announcer.UpdateVoicePosition();
  if (m_nRaceState == kRaceLoaded) return;
  if (m_nRaceState == kRaceCountdown) {
    Countdown();
    if (m_nRaceState == kRaceRunning) ReleaseCars();
    return;
  }
  CCarMaterial* player = PlayerCar();
  if (!player || m_arRoadPiece.empty()) return;

  // The second start comment, two seconds after the green signal.
  if (m_Talk.m_nCommentPhase == 1 && plat::GetTickCount() - player->m_dwStartTick >= 2000) {
    m_Talk.m_strComment = SayComment(comment::Start{comment::StartForm::Settled});
    m_MessagePanel.SetText(m_Talk.m_strComment);
    m_Talk.m_nCommentPhase = 2;
    m_Talk.m_dwLastCommentTick = plat::GetTickCount();
  }
  // Projectiles, thunder, spent objects.
  MoveProjectiles();
  if (m_bGimmicks) ThunderStrike();
  RemoveSpentObjects();
  // Every car drives and moves.
  DriveCars();
  // Laps and finishes, the road under each car and its collisions, the road following.
  for (auto& car : m_arCar) {
    // A rival waiting at its join piece is not on the road yet: nothing may move or hurt it.
    if (car->m_bWaiting) continue;
    FinishCar(*car);
    TrackCar(*car);
    car->FollowRoad();
    car->HealDamage();
  }
  if (NetOrder()) ResolveNetFinish();
  // Running order, the warning probe, the listener, engine sounds by distance.
  std::vector<int> order;
  RankCars(order);
  ItemApproachSounds();
  // Commentary.
  if (m_Talk.m_nCommentPhase == 2) {
    player->PlaySkidSound();
    CommentEvents(order);
    ScheduledCommentary(order);
    ShowComment();
  } else if (m_Talk.m_nCommentPhase == 3) {
    ShowComment();
  }
  // Named course sections ahead.
  CourseSections();
  // Time and result lines.
  ShowResults();
  // The guide beep.
  GuideStep();
  // Elapsed time.
  AnnounceElapsedTime(*player);
  // Frame pace.
  RegulateFrameTimer();
}

void CZuvRaceGame::ShowComment() {
  if (m_Talk.m_strComment.empty()) return;
  m_MessagePanel.SetText(m_Talk.m_strComment);
  m_Talk.m_dwLastCommentTick = plat::GetTickCount();
}

void CZuvRaceGame::DriveCars() {
  for (size_t i = 0; i < m_arCar.size(); ++i) {
    CCarMaterial& car = *m_arCar[i];
    const int action = car.DriveCpu(m_arRoadPiece, m_arCar);
    if (car.m_nMoveState == 1) {
      car.m_nMoveState = 2;
      m_Talk.m_strComment = SayComment(comment::RivalMove{comment::RivalKind::FirstMove, static_cast<int>(i)});
    } else if (car.m_nMoveState == 3) {
      car.m_nMoveState = 4;
      m_Talk.m_strComment = SayComment(comment::RivalMove{comment::RivalKind::SecondMove, static_cast<int>(i)});
    }
    car.Update();
    // The launch itself tells of it, once.
    if (action == kCpuMissile || action == kCpuOil) FireWeapon(action, car, 0);
  }
}

void CZuvRaceGame::FinishCar(CCarMaterial& car) {
  car.CountLap();
  if (car.m_nFinishState != 3 || car.m_dwEndTick != car.m_dwStartTick) return;
  car.m_dwEndTick = plat::GetTickCount();
  const bool net = NetOrder();
  // The peer's car is timed by the peer's own clock.
  if (net && &car != PlayerCar() && m_nPeerGoalMs > 0)
    car.m_dwEndTick = car.m_dwStartTick + static_cast<uint32_t>(m_nPeerGoalMs);
  if (car.m_nDriver == kDriverPlayer) {
    m_nRaceTime = static_cast<int>(car.m_dwEndTick - car.m_dwStartTick);
    m_Talk.m_nCommentPhase = 0;
    for (auto& c : m_arCar) {
      if (c->m_bMute || c->m_bSoundOff == 1) continue;
      c->m_bSoundOff = 1;
      c->StopSound(c->GetEngineSoundNo());
    }
    m_Guide.m_bOff = 1;
  }
  m_arFinishOrder.push_back(car.m_nCarNo);
  // A net match places the two cars when both games can know their order.
  if (net) {
    ResolveNetFinish();
    return;
  }
  int last = 0;
  for (auto& c : m_arCar) last = std::max(last, c->m_nFinishPlace);
  car.m_nFinishPlace = last + 1;
  PlaceFinishedCar(car);
}

void CZuvRaceGame::PlaceFinishedCar(CCarMaterial& car) {
  if (car.m_nDriver == kDriverPlayer) {
    m_BgmPlayer.StopSound(0);
    m_BgmPlayer.AddSound(0, m_strFolder + (car.m_nFinishPlace == 1 ? "\\bgm\\gamewin.zwv" : "\\bgm\\gamelose.zwv"),
                         0);
    m_BgmPlayer.PlaySound(0, 0, 1);
    m_BgmPlayer.SetSoundVolume(0, g_nSoundVol[0]);
    g_SoundVolume.m_nSlotVolume[0] = g_nSoundVol[0];
    m_nPlace = car.m_nFinishPlace;
  }
  AnnounceFinish(car);
}

void CZuvRaceGame::AnnounceFinish(CCarMaterial& car) {
  if (m_arCar.empty()) return;
  using comment::FinishKind;
  FinishKind kind = FinishKind::OtherCar;
  if (car.m_nDriver == kDriverPlayer) kind = car.m_nFinishPlace == 1 ? FinishKind::PlayerFirst : FinishKind::PlayerPlaced;
  m_Talk.m_strComment = SayComment(comment::Finish{kind, car.m_nCarNo});
  m_MessagePanel.SetText(m_Talk.m_strComment);
}

// ---- road tracking and collisions

void CZuvRaceGame::TrackCar(CCarMaterial& car) {
  const int n = LapLength(car);
  const int N = static_cast<int>(m_arRoadPiece.size());
  if (N == 0) return;
  const bool isPlayer = &car == PlayerCar();
  const bool playerCommenting = isPlayer && m_Talk.m_nCommentPhase != 0;
  car.m_nOffRoad += 1;
  car.m_nWallCount -= 1;
  const int k = FindRoadPiece(car.m_vPos.x, car.m_vPos.z, WrapOnce(car.m_nPiece, n));
  CMaterial& piece = m_TestPiece;
  if (k >= 0) {
    piece.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(k)]);
    // The car's own list is the race's; a car without one stays unmeasured.
    const int r = k < n ? car.MeasureEdges(k) : -1;
    if (isPlayer && r != -1) SetSurfaceSound(r);
    if (playerCommenting && car.m_nSkidSound == 2) m_Talk.m_strComment = SayComment(comment::Crash{comment::CrashKind::Skid});
    const int e = CCarMaterial::CheckEdgeCross(piece, car);
    if (e > 0) {
      car.SetDriveState(kDriveWall, e);
      car.m_vPos = car.m_vPrevPos;
      car.Update();
      if (playerCommenting) m_Talk.m_strComment = SayComment(comment::Crash{static_cast<comment::CrashKind>(e)});
      return;
    }
    CollideCars(car);
    HitObjects(car);
    return;
  }
  car.m_nWallCount -= 1;
  const int last = WrapOnce(car.m_nPiece, n);
  if (last >= N) return;
  piece.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(last)]);
  const int s = CCarMaterial::GetNearSide(piece, car);
  if (s > 0) {
    car.BounceOffWall(s);
    car.m_vPos = car.m_vPrevPos;
    car.m_nDriveState = kDriveWall;
    car.Update();
    if (playerCommenting) m_Talk.m_strComment = SayComment(comment::Crash{static_cast<comment::CrashKind>(s)});
  }
}

void CZuvRaceGame::CollideCars(CCarMaterial& car) {
  CCarMaterial* player = PlayerCar();
  const bool commenting = m_Talk.m_nCommentPhase != 0;
  // In a net match each game decides what its own car runs into: the peer's car, moved by its
  // packets, never pushes ours, and ours does not push it.
  const bool net = NetOrder();
  if (net && &car != player) return;
  for (auto& o : m_arCar) {
    CCarMaterial& other = *o;
    // A waiting rival, or one hidden (the school's standing cars), is not on the road.
    if (&other == &car || other.m_bWaiting || other.m_bHide || car.m_bHide) continue;
    if (std::abs(car.GetPieceAhead(0, 0) - WrapOnce(other.m_nPiece, LapLength(other))) > 2) continue;
    if (!car.HitTest(other)) continue;
    car.m_vPos = car.m_vPrevPos;
    const bool otherIsPlayer = &other == player;
    const bool otherHears = otherIsPlayer && other.m_bMute == 0 && other.m_bSoundOff == 0;
    if (other.m_Param.nRamMode == 100 || car.m_Param.nRamMode == 100) {
      CCarMaterial& rammer = other.m_Param.nRamMode == 100 ? other : car;
      CCarMaterial& victim = &rammer == &other ? car : other;
      if (commenting) m_Talk.m_strComment = SayComment(comment::RearEnd{rammer.m_nCarNo, victim.m_nCarNo});
      if (otherHears) {
        other.PlaySound(kCarSndCrash, 0, 0);
        other.PlaySound(kCarSndSpin, 0, 0);
      }
      victim.SpinState(SpinKind::Struck);
      rammer.Update();
      victim.m_dSpeed *= 0.5;
      victim.m_vPos = victim.m_vPrevPos;
    } else if (other.m_Param.nGuard > 0 || car.m_Param.nGuard > 0) {
      CCarMaterial& holder = other.m_Param.nGuard > 0 ? other : car;
      if (commenting) m_Talk.m_strComment = SayComment(comment::RivalMove{comment::RivalKind::FirstMove, 3});
      if (otherHears) other.PlaySound(kCarSndJump, 0, 0);
      holder.m_Param.nGuard -= 1;
      holder.m_nJump = 30;
      holder.m_nBoost = 10;
      holder.PlaySound(kCarSndJump, 0, 0);
    } else {
      if (&car == player && commenting)
        m_Talk.m_strComment = SayComment(comment::Crash{comment::CrashKind::Cars, car.m_nCarNo, other.m_nCarNo});
      car.SetDriveState(kDriveCrash, 0);
      if (!net) {
        other.m_dSpeed = std::max(other.m_dSpeed, 2.0) * 1.5;
        other.m_bFrozen = 0;
        other.Update();
      }
      car.m_dSpeed *= 0.5;
      car.m_vPos = car.m_vPrevPos;
    }
    return;
  }
}

void CZuvRaceGame::SetSurfaceSound(int kind) {
  // Slots 0 to 5 are all stopped first, so the sounds of two surfaces do not overlap.
  for (int slot = 0; slot <= 5; ++slot) m_SurfaceSound.StopSound(slot);
  m_SurfaceSound.m_bPlaying = 0;
  m_SurfaceSound.PlaySound(kind, 1, 0);
}

// ---- running order, warning probe, listener and engine sounds

void CZuvRaceGame::RankCars(std::vector<int>& order) {
  CCarMaterial* player = PlayerCar();
  if (!player) return;
  // A fourth-race test run counts eight cars but builds one: rank only cars that exist.
  const int built = static_cast<int>(m_arCar.size());
  int K = std::min(m_nCarCount, built);
  if (!m_arJoinPiece.empty()) {
    K = 2;
    for (int s = 0; s < static_cast<int>(m_arJoinPiece.size()) && s < m_nCarCount - 2; ++s) {
      if (static_cast<unsigned>(player->m_nPiece) > static_cast<unsigned>(m_arJoinPiece[static_cast<size_t>(s)])) {
        K += 1;
        if (s + 2 < built && m_arCar[static_cast<size_t>(s + 2)]->m_bWaiting) {
          m_arCar[static_cast<size_t>(s + 2)]->m_bWaiting = 0;
          m_Talk.m_strComment = SayComment(comment::RivalMove{comment::RivalKind::Joins, s + 2});
        }
      }
    }
    K = std::min({K, m_nCarCount, built});
  }

  for (int i = 0; i < K; ++i) {
    const CCarMaterial& ci = *m_arCar[static_cast<size_t>(i)];
    // A hidden car (the school's standing cars) is not in the race.
    if (ci.m_bHide) continue;
    auto at = order.end();
    for (auto it = order.begin(); it != order.end(); ++it) {
      if (*it == i) continue;
      const CCarMaterial& co = *m_arCar[static_cast<size_t>(*it)];
      if (Progress(ci) > Progress(co) || (Progress(ci) == Progress(co) && co.m_fFrontDist > ci.m_fFrontDist)) {
        at = it;
        break;
      }
    }
    order.insert(at, i);
  }
  for (int i = 0; i < K && i < 100; ++i)
    player->m_nProgressDiff[i] = m_arCar[static_cast<size_t>(i)]->m_bHide
                                     ? -999999
                                     : Progress(*player) - Progress(*m_arCar[static_cast<size_t>(i)]);
  for (int d = 0; d < K; ++d) {
    CCarMaterial& car = *m_arCar[static_cast<size_t>(d)];
    auto it = std::find(order.begin(), order.end(), car.m_nCarNo);
    car.m_nPlace = it == order.end() ? 0 : 1 + static_cast<int>(it - order.begin());
  }
  for (int d = 0; d < K; ++d) {
    CCarMaterial& car = *m_arCar[static_cast<size_t>(d)];
    car.m_nGapBehind = car.m_nGapAhead = -1;
    car.m_pBehind = car.m_pAhead = nullptr;
    const int p = car.m_nPlace;
    for (int q = 0; q < K && p > 1; ++q) {
      CCarMaterial& o = *m_arCar[static_cast<size_t>(q)];
      if (o.m_nPlace == p - 1) {
        car.m_pAhead = &o;
        car.m_nGapAhead = Progress(o) - Progress(car);
        break;
      }
    }
    for (int q = 0; q < K; ++q) {
      CCarMaterial& o = *m_arCar[static_cast<size_t>(q)];
      if (o.m_nPlace == p + 1) {
        car.m_pBehind = &o;
        car.m_nGapBehind = Progress(car) - Progress(o);
        break;
      }
    }
  }

  ProbeAhead(*player, K);
  player->UpdateListener();
  m_Talk.m_Announcer.UpdateVoicePosition();
  SwitchEngineSounds(K);
}

void CZuvRaceGame::ProbeAhead(CCarMaterial& player, int ranked) {
  // The beep of the last warning still sounding: no new probe.
  if (player.m_Sound.GetStatus(kCarSndProximity) & plat::SOUND_STATUS_PLAYING) return;
  int hit = -1;
  for (int n = 0; n < 100 && hit < 0; ++n) {
    // Tries the player's own car at distances 0, 2, 4 and so on up to 198, and stops at the first
    // hit. The step number, not the distance, goes to SetProximityBeep; -1 means nothing was hit.
    player.MoveForward(2 * n);
    if (player.m_nPlace > 1) {
      for (int q = 0; q < ranked; ++q) {
        CCarMaterial& o = *m_arCar[static_cast<size_t>(q)];
        if (&o == &player || o.m_nPlace >= player.m_nPlace) continue;
        // Leaves out cars whose progress is higher by one or more, so only those placed ahead
        // without such a lead are tested.
        if (Progress(o) - Progress(player) >= 1) continue;
        if (player.HitTest(o)) {
          hit = n;
          break;
        }
      }
    }
    // Undoes the trial move. This relies on MoveForward keeping the starting point in m_vPrevPos;
    // otherwise the probe would really move the car.
    player.m_vPos = player.m_vPrevPos;
  }
  player.SetProximityBeep(hit);
}

void CZuvRaceGame::SwitchEngineSounds(int ranked) {
  CCarMaterial* player = PlayerCar();
  for (int i = 0; i < ranked; ++i) {
    CCarMaterial& c = *m_arCar[static_cast<size_t>(i)];
    if (&c == player) continue;
    const int d = std::abs(player->GetPieceAhead(0, 0) - WrapOnce(c.m_nPiece, LapLength(c)));
    if (c.m_bMute) continue;
    // A rival's engine is heard up to four pieces away and is silent from five. m_bSoundOff
    // remembers the last choice, so a sound is started or stopped only on a change and not in
    // every frame.
    if (d < 5 && c.m_bSoundOff) {
      c.m_bSoundOff = 0;
      c.RestartEngineSound();
    } else if (d >= 5 && c.m_bSoundOff != 1) {
      c.m_bSoundOff = 1;
      c.StopSound(c.GetEngineSoundNo());
    }
  }
}

// ---- results, guide beep, frame pace

void CZuvRaceGame::ShowResults() {
  CCarMaterial* player = PlayerCar();
  m_MsgLine[0].SetMessageNow(player->GetRaceTimeText(), 2);
  if (player->m_nFinishState != 3) return;
  bool allDone = true;
  // One line per finisher in finishing order: the first home is on the top line.
  int line = 3;
  for (int e : m_arFinishOrder) {
    if (e < 0 || e >= static_cast<int>(m_arCar.size())) continue;
    const CCarMaterial& car = *m_arCar[static_cast<size_t>(e)];
    if (NetOrder() && car.m_nFinishPlace == 0) {  // its place is not known yet
      allDone = false;
      continue;
    }
    std::string text = car.GetResultText();
    if (!text.empty() && line < 13) m_MsgLine[line++].SetMessage(text, 2);
    if (car.m_nFinishState != 3) allDone = false;
  }
  if (allDone) m_nRaceState = kRaceOver;
}

void CZuvRaceGame::GuideStep() {
  CCarMaterial* player = PlayerCar();
  if (player->m_nPiece < 0 || m_arRoadPiece.empty()) return;
  const int t = GuideTargetPiece(m_nGuideMode, *player, m_arRoadPiece);
  if (t < 0 || t >= static_cast<int>(m_arRoadPiece.size())) return;
  CMaterial& piece = m_TestPiece;
  piece.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(t)]);
  // m_bOff only silences the beep; the guide's position below still follows the target piece.
  if (!m_Guide.m_bOff) {
    float out = 0;
    m_Guide.Guide(player->GetAheadPos(), player->m_vPos, piece, out);
  }
  plat::Vec3 c = piece.GetLanePos(0);
  m_Guide.m_vPos = plat::Vec3{c.x, 5.0f, c.z};
}

int CZuvRaceGame::RunDueFrames() {
  const uint32_t now = plat::GetTickCount();
  // A speed factor of 1.0 gives 100 ms per frame. The lower limit of 1 keeps the division below
  // from dividing by zero.
  const uint32_t period = std::max<uint32_t>(1, static_cast<uint32_t>(g_fSpeedFactor * 100.0f));
  // After a stall (a box, a swapped-out process) the race takes up again rather than racing
  // through the lost seconds at once.
  constexpr uint32_t kMostFrames = 5;
  uint32_t due = 1;
  if (m_dwFrameClock != 0) {
    // To the nearest frame: a timer event a little early or late still runs one.
    due = (now - m_dwFrameClock + period / 2) / period;
    if (due > kMostFrames) {
      // Drops the backlog: after 1230 ms twelve frames would be due, but five are run and the
      // clock ends at now.
      m_dwFrameClock = now - kMostFrames * period;
      due = kMostFrames;
    }
  }
  // Moves on by whole frames rather than to now, so the remainder is carried over: after 130 ms
  // one frame runs and 30 ms count towards the next.
  m_dwFrameClock = m_dwFrameClock == 0 ? now : m_dwFrameClock + due * period;
  for (uint32_t i = 0; i < due; ++i) Tick();
  return static_cast<int>(due);
}

void CZuvRaceGame::RegulateFrameTimer() {
  // Frames keep their pace through RunDueFrames: the game tick keeps its nominal interval,
  // since a shorter one made the whole race run fast once the machine was less busy.
  m_dwLastFrameTick = plat::GetTickCount();
}

// ---- keys

int CZuvRaceGame::OnKey(int code) {
  CCarMaterial* player = PlayerCar();
  if (!player) {
    // A course or cars that failed to load leave nothing to drive; Esc must still lead out.
    if (code != plat::VK_ESCAPE) return 0;
    m_nExitRequest = kExitEsc;
    return 1;
  }
  if (player->m_nFinishState == 3) {
    // Over the line, its place not yet known (a net match): the line that asks for Enter comes with it.
    if (NetOrder() && player->m_nFinishPlace == 0) return 0;
    if (code != plat::VK_RETURN && code != plat::VK_SPACE) return 0;
    m_nExitRequest = m_nCourse >= m_nLastCourse ? kExitLastCourse : kExitFinished;
    return 1;
  }
  switch (code) {
    case plat::VK_LEFT:
    case 'J':
      if (!m_bKeyDevice) Steer(-1.0f);
      break;
    case plat::VK_RIGHT:
    case 'L':
      if (!m_bKeyDevice) Steer(1.0f);
      break;
    case plat::VK_UP:
    case 'I':
      if (!m_bKeyDevice) Throttle(0.2f);
      break;
    case plat::VK_DOWN:
    case 'K':
      if (!m_bKeyDevice) Throttle(-0.2f);
      break;
    case 'A': PlayerWeapon(kLaser); break;
    case 'S': PlayerWeapon(kMissile); break;
    case 'D': PlayerWeapon(kOil); break;
    case 'Z': SayStock(); break;
    case 'X': CycleGuideMode(); break;
    case 'C': UseTurbo(); break;
    case plat::VK_ESCAPE:
      m_nExitRequest = kExitEsc;
      return 1;
    default: break;
  }
  return 0;
}

void CZuvRaceGame::Steer(float input) {
  if (CCarMaterial* p = PlayerCar()) p->Steer(input);
}

void CZuvRaceGame::Throttle(float input) {
  if (CCarMaterial* p = PlayerCar()) p->Accelerate(input);
}

// The key device reports scan codes, not key names: the arrows (200, 208, 203, 205) and I, K, J, L.
int CZuvRaceGame::OnKeyboardKey(int scanCode) {
  // Set by any scan code, even one not handled below, and from then on OnKey leaves steering and
  // throttle to this method.
  m_bKeyDevice = 1;
  switch (scanCode) {
    case 200:
    case 23: Throttle(0.2f); return 1;
    case 208:
    case 37: Throttle(-0.2f); return 1;
    case 203:
    case 36: Steer(-1.0f); return 1;
    case 205:
    case 38: Steer(1.0f); return 1;
    default: return 0;
  }
}

void CZuvRaceGame::CycleGuideMode() {
  m_nGuideMode += 1;
  if (m_nGuideMode > 3) m_nGuideMode = 0;
  static const char* const kModeText[4] = {"せっきんモードにへんこう", "ちゅうきょりモードにへんこう",
                                           "ちょうきょりモードにへんこう", "おまかせモードにへんこう"};
  // Its turn like any line of the commentary: at once when nothing sounds.
  m_Talk.m_Announcer.SpeakLine(kModeText[m_nGuideMode], "guide");
}
