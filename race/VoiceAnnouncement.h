// The race commentary: the voice list (records naming a clip, its text, a category and an
// item), the phrase assembly that copies clips one after another into the phrase buffer
// (slot 0 of the announcer's own player) and plays it, the spoken numbers, times and car
// names, and the generators that decide what the commentary says.
//
// Every generator plays its phrase at once and returns its text (empty when it said nothing).
// Their counters and last-said values live in g_VoiceMemory, which lasts for the whole run, so
// a second race continues where the first one left off.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/Material.h"
#include "display/RoadPiece.h"

class CCarMaterial;

// One record of a voice list, in file order.
struct VoiceEntry {
  std::string NAME, TEXT, TITLE, KANA;
  int nSerial = 0;  // counts from 1 in the order of the NAME lines; the clip's slot key
  int NO = 0, MODE1 = 0, MODE2 = 0;
};

// What the generators remember between calls and between races.
struct VoiceMemory {
  int nAlternateCall = 0;     // SayGroup14OnAlternateCalls
  int nPace = 0;              // SayPace
  int nFastStep = 0;          // SayEvery50: m_nFastCount / 50 at the last call
  int nFastToggle = 0;        // SayEvery50
  int nLastPositionMark = -1; // SayPositionChange
  int nLastGapMark = -1;      // SayGap
  int nLastSpeed = -1;        // SaySpeedChange
  int nLastSurface = 0;       // SayUpcomingSection
  int nGapAlternation = 0;    // SayGap
  int nLastProgressPiece = -1;// SayProgress
  int nStatus = 0;            // SayStatusCycle
  int nThirdCall = 0;         // SayGroup110
  int nLastDamage = 0;        // SayDamage
  uint32_t dwLastApproach = 0;// SayApproach
  int bBoostSaid = 0;         // SayGroup70Once
};
extern VoiceMemory g_VoiceMemory;

class CVoiceAnnouncement : public CMaterial {
 public:
  CVoiceAnnouncement() = default;
  ~CVoiceAnnouncement() override;

  // ---- the list and the clips
  // Reads "voice\list.zxm" ("voiceh\list.zxm" with m_bAltFolder) once; the record count.
  int LoadVoiceList();
  // Registers "mem.zwv" as the phrase buffer and every record's clip under its sequence number.
  void LoadVoiceClips();
  void ClearVoiceList();
  // One of the pickable records of (category, item), chosen at random; null when there is none.
  const VoiceEntry* PickEntry(int category, int item) const;
  void LoadClip(int slot, const std::string& file);

  // ---- phrase assembly
  // Appends the clip of (category, item); its text, or empty when there is no record.
  std::string SayPart(int item, int category, int append);
  // Stops, clears, says the one clip and plays it.
  std::string SayPhrase(int category, int item);
  // How much a phrase may push aside: a status line gives way to anything, an event cuts only
  // a status line, a curve warning cuts anything but a lesson sentence or another warning (what
  // it cuts that was news is said again after it), and a lesson sentence is never cut.
  enum Kind { kStatus = 0, kEvent = 1, kUrgent = 2, kLesson = 3 };
  // Plays the phrase buffer now, or keeps a copy of it to play once what sounds has ended. A
  // status phrase heard less than a minute ago is not played: false then.
  // `text` is what it says, by which a remark is known again.
  bool PlayPhrase(bool lesson = false, const std::string& text = std::string());
  // Puts `text`, synthesised in the clips' own voice, into the phrase buffer as a phrase of
  // its own, so that it is heard as the commentary is, at its level; false without speech.
  bool SynthesisedPhrase(const std::string& text);
  // Stops the phrase (never a lesson sentence while it sounds, unless `all`).
  void StopAllVoices(bool all = false);
  // Every frame: follows the race's position and starts what waits when all is quiet.
  void UpdateVoicePosition();
  // A synthesised line of the commentary: said now when no phrase sounds, else after it. A
  // line with a `tag` replaces one of the same tag still waiting (only the newest is news).
  void SpeakLine(const std::string& kana, const std::string& tag = std::string());
  // Something sounds or waits its turn.
  bool VoiceBusy() const;
  // Numbers, thousandths of a unit and minutes/seconds: clips appended, their text returned.
  std::string SayNumber(int value);
  std::string SayThousandths(int value);
  std::string SayMinSec(int ms);
  // Car number n (1 for the first car): its own name when it has one, else its number.
  std::string SayCarName(int number, int append);
  bool IsNamedCar(int number) const;

  // ---- start, standings and progress
  std::string SayRaceStart(CCarMaterial* car, int form);
  std::string SayProgressText(CCarMaterial* car) { return SayProgress(car); }
  std::string SayProgress(CCarMaterial* car);
  // The progress comment of piece p on the car's current lap (SayProgress's marks).
  std::string SayProgressAt(CCarMaterial* car, int p);
  // A new lap begun: its number, or the final lap with the distance left.
  std::string SayLapStart(CCarMaterial* car);
  std::string SayStatusText(CCarMaterial* car, const std::vector<int>& order) { return SayStatusCycle(car, order); }
  std::string SayStatusCycle(CCarMaterial* car, const std::vector<int>& order);
  std::string SayPositionChange(CCarMaterial* car, const std::vector<int>& order);
  std::string SayGap(CCarMaterial* car);
  std::string SayGroup17State(CCarMaterial* car);
  std::string SayUpcomingSection(CCarMaterial* car);
  std::string SayGroup70Once(CCarMaterial* car);
  std::string SayDamage(CCarMaterial* car);
  std::string SayCurveAhead(int lane);
  // The warning of a bend ahead (lane as for SayCurveAhead), said whatever was said before.
  std::string SayBendWarning(int lane);
  std::string SayEvery50(CCarMaterial* car);
  std::string SayGroup14OnAlternateCalls();
  std::string SayGroup14Item2();
  std::string SayGroup110();
  std::string SayLeadBattle(int first, int second);
  std::string SayRivalClose(int kind, int index);
  std::string SayApproach(const std::string& name, const std::string& reading);
  std::string SaySpeedChange(CCarMaterial* car);
  std::string SaySpeedNow(CCarMaterial* car);
  std::string SayFirstCarName(const std::vector<int>& order);
  std::string SayCarNames(const std::vector<int>& order);
  std::string SayWeaponStock(CCarMaterial* car);
  std::string SayPace(CCarMaterial* car);
  std::string SaySpeedBand(CCarMaterial* car);
  static bool SameAsLastPosition(int v);
  static bool SameAsLastGap(int v);

  // ---- events, finish and lessons
  std::string SayItemEvent(int event, int kind, CCarMaterial* car);
  std::string SayCrashEvent(int code, int first = 0, int second = 0);
  std::string SayRearEnd(int first, int second);
  std::string SayRivalMove(int kind, int item);
  // kind 1: the local player first, 2: the local player in another place, 3: another car.
  std::string SayFinish(CCarMaterial* car, int kind);
  std::string SayLessonLine(int phase, int step);

  // ---- fields
  int m_bAltFolder = 0;
  int m_bEndurance = 0;
  int m_bFinalStretch = 0;
  int m_nCarCount = 0;
  uint32_t m_dwStartTick = 0;
  int m_nPaceLimit = -1;
  int m_bNamedCar[10] = {};  // entry n - 1 for car number n
  float m_fVoiceX = 0, m_fVoiceY = 0, m_fVoiceZ = 0;
  int m_nLastCurve = -999;
  int m_nLastPlace = 1;
  std::vector<RoadPiece> m_arRoadPiece;
  std::vector<std::unique_ptr<VoiceEntry>> m_arVoice;
  int m_nCloseMode = 0;
  int m_nCloseKind = 0;
  int m_nVoiceSlot = -1;
  int m_nKind = kEvent;     // the kind of the phrases the next generators play
  int m_nUrgentSlack = 0;   // ms an urgent phrase may wait for what sounds to end, not cutting it
  int m_nCarsOnRoad = 0;    // cars in the running order (0: not known); alone, no word of rivals
  int m_nPlayerPlace = 0;   // the player's place now, as the race last ranked it (0: not known)

 private:
  // What waits for its turn: a phrase (its samples and clips) or a line to synthesise.
  struct Waiting {
    bool bLine = false;
    bool bLesson = false;
    int nKind = kEvent;
    uint32_t dwQueued = 0;
    std::string strLine, strTag;
    std::vector<uint8_t> pcm;
    std::vector<unsigned> clips;
    std::vector<int> clipEnds;  // ms from the phrase's start where each clip ends
    bool bRebuild = false;      // made anew from `clips` when its turn comes, not from `pcm`
    std::string strSpoken;      // a synthesised phrase: its text
  };
  static constexpr size_t kMaxWaiting = 4;
  bool PhraseSounding() const;
  // Queued behind what waits of its own kind or a higher one.
  void Wait(Waiting w);
  // Puts the samples into the phrase buffer and plays it.
  void StartPhrase(const std::vector<unsigned>& clips, int kind, const std::string& spoken = std::string());
  void PumpWaiting();
  void StartLine(const std::string& kana);
  std::deque<Waiting> m_arWaiting;
  int m_nSoundingKind = kStatus;   // of the phrase playing
  uint32_t m_dwPhraseEnd = 0;      // the tick its last clip ends
  Waiting m_Sounding;              // a copy of the phrase playing, to say again once cut
  uint32_t m_dwPhraseStart = 0;    // the tick it started
  std::string m_strSpoken;         // the text of the synthesised phrase being made
  // What of the phrase playing is still to be told once a more urgent one cuts it: the clips
  // not yet heard to their end, a place said as it is now. Empty when all was heard.
  std::vector<unsigned> UnheardRest() const;
  std::string m_strLine;           // the line last started
  // When each status phrase (by its text) was last heard.
  std::vector<std::pair<std::string, uint32_t>> m_arStatusHeard;

  // Clears the phrase buffer; the multi-part generators start with it.
  void BeginPhrase();
  // Plays the phrase when the text is not empty; returns the text.
  std::string EndPhrase(const std::string& text);
};

// A whole number v >= 0 as the speech reads it: "%d万", thousands, hundreds and tens with their
// sound changes, then the units; 0 gives the empty text.
std::string NumberToKana(int v);
