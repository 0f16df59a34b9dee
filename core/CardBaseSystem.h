// The data base of the race and the help screen: its owner, and a ten-slot request mailbox
// that the card dialog base could read (nothing attaches one, so nothing reads it).
#pragma once
#include <array>
#include <string>
#include <vector>

class CZuvCardBaseSystem {
 public:
  struct Slot {
    std::vector<std::string> texts[2];
    std::vector<unsigned> numbers[5];
    int used = 0;
  };
  CZuvCardBaseSystem() = default;
  virtual ~CZuvCardBaseSystem() = default;

  // Moves a used slot's lists onto the caller's and clears the slot; 0 when it is unused.
  int TakeRequest(int slot, std::vector<std::string> (&texts)[2], std::vector<unsigned> (&numbers)[5]) {
    if (slot < 0 || slot >= static_cast<int>(m_Mailbox.size())) return 0;
    Slot& s = m_Mailbox[static_cast<size_t>(slot)];
    if (!s.used) return 0;
    for (int i = 0; i < 2; ++i) {
      texts[i].insert(texts[i].end(), s.texts[i].begin(), s.texts[i].end());
      s.texts[i].clear();
    }
    for (int i = 0; i < 5; ++i) {
      numbers[i].insert(numbers[i].end(), s.numbers[i].begin(), s.numbers[i].end());
      s.numbers[i].clear();
    }
    s.used = 0;
    return 1;
  }

  std::array<Slot, 10> m_Mailbox{};
  unsigned m_nStartSec = 0;
  int m_bActive = 1;
};
