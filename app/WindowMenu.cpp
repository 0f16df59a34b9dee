/*
 * Looks up menu texts and runs the window menu from the keyboard. TrackWindowMenu starts a
 * MenuLoop on the bar and blocks in a modal loop while keys move the selection. Each move is
 * reported to the owner through OnMenuSelect, and the result is the chosen command id, or 0 when
 * nothing was chosen.
 */
#include "app/WindowMenu.h"

#include "platform/keys.h"

std::string CWindowMenu::TextByPosition(MenuHandle menu, unsigned pos) const {
  if (!IsMenu(menu)) return std::string();
  if (menu == kMenuBar) return pos < m_arPopup.size() ? m_arPopup[pos].title : std::string();
  // Pull-down handles count from 1, so handle 1 is m_arPopup[0].
  const auto& items = m_arPopup[menu - 1].items;
  return pos < items.size() ? items[pos].text : std::string();
}

std::string CWindowMenu::TextByCommand(MenuHandle menu, unsigned id) const {
  // Id 0 marks nested pull-downs, so it can't identify a single command.
  if (!IsMenu(menu) || menu == kMenuBar || id == 0) return std::string();
  for (const auto& item : m_arPopup[menu - 1].items)
    if (item.id == id) return item.text;
  return std::string();
}

namespace {

class MenuLoop : public plat::KeySink {
 public:
  MenuLoop(const CWindowMenu& menu, CWindowMenuOwner& owner) : m_Menu(menu), m_Owner(owner) {}

  void Start() { SelectTitle(); }

  void OnModalKey(int vk, bool down) override {
    if (vk == plat::VK_MENU) {
      // Alt pressed and released alone closes the menu, as it opened it.
      if (down) m_bAltAlone = true;
      else if (m_bAltAlone) plat::EndModal(0);
      return;
    }
    if (!down) return;
    // Another key pressed while Alt is down makes it a combination, so releasing Alt no longer
    // closes the menu.
    m_bAltAlone = false;
    int popups = static_cast<int>(m_Menu.m_arPopup.size());
    switch (vk) {
      case plat::VK_LEFT:
      case plat::VK_RIGHT: {
        // Adding popups - 1 steps left without going negative: with 4 titles, left from 0 gives (0
        // + 3) % 4 = 3.
        m_nPopup = (m_nPopup + (vk == plat::VK_RIGHT ? 1 : popups - 1)) % popups;
        SelectTitle();
        // With a pull-down open, the neighbour opens too, at its first item, after its title has
        // been reported.
        if (m_nItem >= 0) {
          m_nItem = 0;
          SelectItem();
        }
        break;
      }
      case plat::VK_DOWN:
        m_nItem = m_nItem < 0 ? 0 : (m_nItem + 1) % ItemCount();
        SelectItem();
        break;
      case plat::VK_UP:
        // From the bar (-1) or the first item, Up wraps to the last one.
        m_nItem = m_nItem <= 0 ? ItemCount() - 1 : m_nItem - 1;
        SelectItem();
        break;
      case plat::VK_RETURN:
        if (m_nItem < 0) {
          m_nItem = 0;
          SelectItem();
        } else {
          unsigned id = Item().id;
          // Enter on a nested pull-down does nothing, since ending with 0 would read as a cancel.
          if (id != 0) plat::EndModal(static_cast<int>(id));
        }
        break;
      case plat::VK_ESCAPE:
        if (m_nItem >= 0) {
          m_nItem = -1;
          SelectTitle();
        } else {
          plat::EndModal(0);
        }
        break;
      case plat::VK_F10:
        plat::EndModal(0);
        break;
      default:
        break;
    }
  }

 private:
  int ItemCount() const { return static_cast<int>(m_Menu.m_arPopup[m_nPopup].items.size()); }
  const WindowMenuItem& Item() const { return m_Menu.m_arPopup[m_nPopup].items[m_nItem]; }
  void SelectTitle() { m_Owner.OnMenuSelect(static_cast<unsigned>(m_nPopup), MF_POPUP, kMenuBar); }
  void SelectItem() {
    const WindowMenuItem& item = Item();
    // A nested pull-down has no command: it is found by its position.
    if (item.id == 0) m_Owner.OnMenuSelect(static_cast<unsigned>(m_nItem), MF_POPUP, m_nPopup + 1);
    else m_Owner.OnMenuSelect(item.id, 0, m_nPopup + 1);
  }

  const CWindowMenu& m_Menu;
  CWindowMenuOwner& m_Owner;
  int m_nPopup = 0;
  int m_nItem = -1;  // -1: on the bar, the pull-down not open
  bool m_bAltAlone = false;
};

}  // namespace

int TrackWindowMenu(const CWindowMenu& menu, CWindowMenuOwner& owner) {
  if (menu.m_arPopup.empty()) return 0;
  // An empty pull-down would make the key handling divide by zero and index a missing item.
  for (const auto& p : menu.m_arPopup)
    if (p.items.empty()) return 0;
  MenuLoop loop(menu, owner);
  loop.Start();
  int chosen = plat::RunModal(loop, 0);
  // Sent after a choice and a cancel alike, so the owner learns that the menu has closed before
  // the command id is returned.
  owner.OnMenuSelect(0, kMenuClosed, kNoMenu);
  return chosen;
}
