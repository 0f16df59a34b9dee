// Hooks of the headless harness for the services that live in other files: the graphics
// service registers what `shot` does, the audio service registers the run's end.
#pragma once
#include <functional>
#include <string>

namespace plat {
// `<ms> shot <name>`: write the frame as TARVEL_FRAMES/<name>.png.
void SetShotHandler(std::function<void(const std::string& name)> fn);
// Called at Shutdown, before the trace closes (e.g. writing TARVEL_AUDIO_OUT).
void AddShutdownHook(std::function<void()> fn);
namespace detail {
void RunShot(const std::string& name);
void RunShutdownHooks();
}
}  // namespace plat
