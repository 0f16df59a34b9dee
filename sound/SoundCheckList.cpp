#include "sound/SoundCheckList.h"

#include <algorithm>

void LoadSoundVolumes(const int (&stored)[kSoundVolCount]) {
  // 0 is the loudest a buffer plays; a louder stored value would only be cut by the device.
  // Speech stored below its floor (by an older version) comes back up to where it is heard.
  for (int i = 0; i < kSoundVolCount; ++i) g_nSoundVol[i] = std::clamp(stored[i], SoundVolFloor(i), 0);
}

void BuildSoundCheckList(CSoundVolume& list) {
  // Each row is label, then file. Two labels share Guide.zwv, so a file name alone does not
  // identify a row.
  static const char* const kEntries[][2] = {
      {"車ガイド左", "Guide.zwv"},        {"車ガイド右", "Guide.zwv"},
      {"エンジン音", "car1.zwv"},         {"凍り路面", "EngineIce.zwv"},
      {"砂路面", "EngineSnd.zwv"},        {"エンジン開始", "EngineStart.zwv"},
      {"車2", "car2.zwv"},                {"車3", "car3.zwv"},
      {"車4", "car4.zwv"},                {"車5", "car5.zwv"},
      {"車6", "car6.zwv"},                {"車7", "car7.zwv"},
      {"車8", "car8.zwv"},                {"シグナル1", "signal1.zwv"},
      {"シグナル2", "signal2.zwv"},       {"車激突", "crashcar.zwv"},
      {"壁激突", "crash.zwv"},            {"車スピン", "carspin.zwv"},
      {"ターボ", "turbo.zwv"},            {"氷", "ice.zwv"},
      {"雷", "thunder.zwv"},              {"よいアイテム", "powerupwhile.zwv"},
      {"悪いアイテム", "powerdownwhile.zwv"}, {"オイルぶちまけ", "oile.zwv"},
      {"車衝突センサー", "sensercar.zwv"},
  };
  // AddEntry takes the file first, hence the swapped indices.
  for (const auto& e : kEntries) list.AddEntry(e[1], e[0], 0);
}
