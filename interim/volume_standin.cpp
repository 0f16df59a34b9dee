/*
 * Weak, zero-filled sound volume table; a strong definition replaces it.
 */
#include "sound/SoundVolume.h"

__attribute__((weak)) int g_nSoundVol[kSoundVolCount] = {};
