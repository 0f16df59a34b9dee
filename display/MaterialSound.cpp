// CMaterial's sound wrappers: thin calls into the embedded sound player's slot operations.
#include "display/Material.h"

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
  // Not-a-number counts as too low; a value past the integer range is held at its top.
  if (!(frequency >= 1.0f)) frequency = 1.0f;
  if (frequency >= 4294967040.0f) frequency = 4294967040.0f;
  m_Sound.SetFrequency(slot, static_cast<uint32_t>(frequency));
}

int CMaterial::SetSoundPos(int slot, float x, float y, float z) { return m_Sound.SetPosition(slot, x, y, z); }

int CMaterial::SetSoundVelocity(int slot, float x, float y, float z) { return m_Sound.SetVelocity(slot, x, y, z); }

void CMaterial::SetSoundVolume(int slot, int volume) { m_Sound.SetVolume(slot, volume); }
