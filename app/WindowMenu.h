// The main window's menu bar. There is no system window menu here, so the game keeps its own
// and runs it from the keyboard (F10, or Alt pressed and released alone): Left/Right move
// along the bar, Down/Up through a pull-down, Enter chooses, Esc closes. Every highlight
// reaches the window as a menu-select, the end as a menu-select with flags 0xFFFF.
#pragma once
#include <string>
#include <vector>

#include "platform/loop.h"

// Menu handles: the bar is 0, its pull-downs 1..n; anything else is no valid menu.
using MenuHandle = int;
constexpr MenuHandle kNoMenu = -1;
constexpr MenuHandle kMenuBar = 0;
constexpr unsigned kMenuClosed = 0xFFFF;
constexpr unsigned MF_POPUP = 0x10;

struct WindowMenuItem {
  std::string text;
  unsigned id = 0;  // 0 for a pull-down inside a pull-down
};
struct WindowMenuPopup {
  std::string title;
  std::vector<WindowMenuItem> items;
};

class CWindowMenu {
 public:
  std::vector<WindowMenuPopup> m_arPopup;

  bool IsMenu(MenuHandle menu) const {
    return menu >= 0 && menu <= static_cast<int>(m_arPopup.size());
  }
  // The item's text by position (bar: the pull-down's title); empty when there is none.
  std::string TextByPosition(MenuHandle menu, unsigned pos) const;
  // The text of the item with command id `id` in `menu`; empty when none.
  std::string TextByCommand(MenuHandle menu, unsigned id) const;
};

// Receives the highlights; answers the loop's keys.
class CWindowMenuOwner {
 public:
  virtual ~CWindowMenuOwner() = default;
  virtual void OnMenuSelect(unsigned item, unsigned flags, MenuHandle menu) = 0;
};

// Runs the menu modally: timers and posted messages still reach the window, keys come here.
// Returns the chosen command id, 0 when closed without a choice.
int TrackWindowMenu(const CWindowMenu& menu, CWindowMenuOwner& owner);
