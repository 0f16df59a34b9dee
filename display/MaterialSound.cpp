// CMaterial's sound wrappers: thin calls into the embedded sound player. Until the sound
// player is part of the build they do nothing (and report nothing played).
#include "display/Material.h"

#if TARVEL_MATERIAL_SOUND

void CMaterial::InitSound(HWND window, const std::string& folder) {
  m_Sound.m_strFolder = folder;
  m_Sound.OpenDevice(window);
}

void CMaterial::AddSound(unsigned key, const std::string& file, unsigned value) { m_Sound.AddFile(key, file, value); }

int CMaterial::PlaySound(int slot, int loop, int reload) {
  if (m_bMute) return 0;
  int r = m_Sound.Play(slot, loop, reload);
  bool held = m_Sound.m_nDevice == 0 ? m_Sound.Has3DBuffer(slot) : m_Sound.HasBuffer(slot);
  if (m_bFixedVolume && held) m_Sound.SetVolume(slot, m_nFixedVolume);
  m_bPlaying = 1;
  return r;
}

void CMaterial::StopSound(int slot) {
  // MIDI mode has no performance to stop here: no file of the game is MIDI.
  if (!m_Sound.m_bMidi && !(m_Sound.m_nDevice == 1 && slot > 0)) m_Sound.StopSlot(slot);
  m_bPlaying = 0;
}

void CMaterial::SetSoundFrequency(int slot, float frequency) {
  if (frequency < 1.0f) frequency = 1.0f;
  m_Sound.SetFrequency(slot, static_cast<uint32_t>(frequency));
}

int CMaterial::SetSoundPos(int slot, float x, float y, float z) { return m_Sound.SetPosition(slot, x, y, z); }

void CMaterial::SetSoundVolume(int slot, int volume) { m_Sound.SetVolume(slot, volume); }

#else

void CMaterial::InitSound(HWND, const std::string&) {}
void CMaterial::AddSound(unsigned, const std::string&, unsigned) {}
int CMaterial::PlaySound(int, int, int) {
  if (m_bMute) return 0;
  m_bPlaying = 1;
  return 0;
}
void CMaterial::StopSound(int) { m_bPlaying = 0; }
void CMaterial::SetSoundFrequency(int, float) {}
int CMaterial::SetSoundPos(int, float, float, float) { return 0; }
void CMaterial::SetSoundVolume(int, int) {}

#endif
