/*
 * Gets a value by deleting the tags and spaces wherever they stand, without checking that the tags
 * are present.
 */
#include "core/TaggedLine.h"

namespace {
void RemoveAll(std::string& s, const std::string& what) {
  // An empty pattern would be found forever.
  if (what.empty()) return;
  size_t p;
  while ((p = s.find(what)) != std::string::npos) s.erase(p, what.size());
}
}  // namespace

std::string GetTagText(const std::string& line, const std::string& tag) {
  std::string s = line;
  RemoveAll(s, "<" + tag + ">");
  RemoveAll(s, "</" + tag + ">");
  RemoveAll(s, " ");
  return s;
}
