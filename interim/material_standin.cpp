/*
 * Weak definitions of CMaterial that pass each sound call on to its m_Sound player and answer
 * E_FAIL for a board load; a strong definition in the same link replaces them. InitSound sets the
 * folder before it opens the device.
 */
#include "display/Material.h"

#define WEAK __attribute__((weak))

WEAK CMaterial::CMaterial() {}
WEAK CMaterial::~CMaterial() {}
// Without the picture loader nothing is loaded, as for a missing file.
WEAK int CMaterial::LoadBoard(const std::string&, const std::string&, uint32_t) { return E_FAIL; }
WEAK void CMaterial::InitSound(HWND window, const std::string& folder) {
  m_Sound.m_strFolder = folder;
  m_Sound.OpenDevice(window);
}
WEAK void CMaterial::AddSound(unsigned key, const std::string& file, unsigned value) { m_Sound.AddFile(key, file, value); }
WEAK int CMaterial::PlaySound(int slot, int loop, int reload) { return m_Sound.Play(slot, loop, reload); }
WEAK void CMaterial::StopSound(int slot) { m_Sound.StopSlot(slot); }
WEAK void CMaterial::SetSoundVolume(int slot, int volume) { m_Sound.SetVolume(slot, volume); }
