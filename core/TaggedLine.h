// The reader of one tagged line "<TAG>value</TAG>" of the game's data files. It has no other
// dependency, so the data-set generators read the files exactly as the game does.
#pragma once
#include <string>

// The line without its tags and without any space (tabs stay).
std::string GetTagText(const std::string& line, const std::string& tag);
