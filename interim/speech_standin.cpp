// Speech without the speech layer: what would be said goes to the trace, nothing sounds.
#include "platform/trace.h"
#include "sound/AquesTalk.h"

#define WEAK __attribute__((weak))

WEAK CZuvAquesTalkDll2 g_AquesTalkDll;

WEAK CZuvAquesTalkDll2::~CZuvAquesTalkDll2() {}
WEAK int CZuvAquesTalkDll2::Speak(const std::string& textUtf8) {
  if (textUtf8.empty()) return 0;
  plat::Trace("speak").Str("text", textUtf8).Emit();
  return 0;
}
WEAK void CZuvAquesTalkDll2::StopSpeech() { plat::Trace("stop_speech").Emit(); }
WEAK void CZuvAquesTalkDll2::SetSpeechVolume(int) {}
