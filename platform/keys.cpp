/*
 * Resolves a key name by trying a case-blind word table, then F1 to F12, then a lone letter or
 * digit, then a number; the first match wins and anything else gives -1.
 */
#include "platform/keys.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace plat {

int KeyFromName(const char* name) {
  static const struct { const char* name; int vk; } table[] = {
      {"Left", VK_LEFT},     {"Right", VK_RIGHT}, {"Up", VK_UP},         {"Down", VK_DOWN},
      {"Enter", VK_RETURN},  {"Return", VK_RETURN}, {"Space", VK_SPACE}, {"Esc", VK_ESCAPE},
      {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},     {"Back", VK_BACK},     {"Backspace", VK_BACK}, {"Home", VK_HOME},
      {"End", VK_END},       {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT}, {"Shift", VK_SHIFT},
      {"Ctrl", VK_CONTROL},  {"Alt", VK_MENU},
  };
  if (!name || !*name) return -1;
  for (const auto& e : table)
    if (strcasecmp(e.name, name) == 0) return e.vk;
  if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
    int n = std::atoi(name + 1);
    if (n >= 1 && n <= 12) return VK_F1 + n - 1;
  }
  // This runs before the number parse, so "7" is the digit key, code 55; code 7 itself has to be
  // written "0x7" or "07".
  if (std::strlen(name) == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  char* end = nullptr;
  long v = std::strtol(name, &end, 0);
  // Base 0 takes "37" and "0x25" alike; text left after the number, or a value outside 1 to 255,
  // is refused.
  if (end && *end == '\0' && v > 0 && v < 256) return static_cast<int>(v);
  return -1;
}

}  // namespace plat
