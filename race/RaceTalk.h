// The commentary's part of a race: the announcer, the line made this frame and the pacing of
// the scheduled remarks between events.
#pragma once
#include <cstdint>
#include <string>

#include "race/VoiceAnnouncement.h"

struct RaceTalk {
  CVoiceAnnouncement m_Announcer;
  int m_nCommentPhase = 0;  // 0 off, 1 just started, 2 running, 3 a lesson: events only
  std::string m_strComment;  // the line of this frame; shown in the panel when not empty
  // The scheduled remarks: the tick of the last, which of the two chains said it, and the
  // least gap after a line before the next (ms).
  uint32_t m_dwLastCommentTick = 0;
  int m_nCommentChain = 0;
  int m_nCommentGap = 3000;
  int m_nLastTimeKey = -1;  // the elapsed-time step last told
};
