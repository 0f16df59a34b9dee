// The start-up side of the volumes: the stored category volumes into g_nSoundVol, and the 25
// sounds the sound-check screen offers into the list.
#pragma once
#include "sound/SoundVolume.h"

// Copies the 50 stored values into g_nSoundVol, each held within its floor..0 (speech has a
// higher floor than the rest).
void LoadSoundVolumes(const int (&stored)[kSoundVolCount]);
// Appends the 25 sound-check entries, in their order, each with volume 0.
void BuildSoundCheckList(CSoundVolume& list);
