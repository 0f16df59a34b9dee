// The voice of the speech library: Open JTalk, or espeak-ng's Japanese voice where Open
// JTalk or its voice data is missing (said once on stderr, the game's log).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zuvspeech {

// The text (UTF-8) spoken at `speed` (100 normal; 0 or less is normal), as 8000 Hz
// 16-bit mono samples; empty when there is nothing to say. Safe to call from any thread.
std::vector<int16_t> Speak(const std::string& utf8, int speed);

// What Speak says for the text, in katakana, pauses as "、" and "。".
std::string Reading(const std::string& utf8);

}  // namespace zuvspeech
