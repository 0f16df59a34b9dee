// Kanji to hiragana through kakasi. kakasi keeps global state and works in EUC-JP, so the
// calls are serialised here and the text converted on the way in and out.
#pragma once
#include <string>

namespace zuvspeech {

// The run with its kanji read as hiragana (kana and other characters kept). Characters that
// EUC-JP cannot hold are left out. Empty when kakasi cannot start.
std::string KakasiRead(const std::string& utf8);

}  // namespace zuvspeech
