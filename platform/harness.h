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

// A scripted or controlled headless run needs pictures only for its shots, so it skips the
// pixels of every other frame; transforms, states and every other effect of a draw stay.
// `shotDue` tells whether a shot is coming soon enough that this frame may be the one taken.
// Unset (unit tests, TARVEL_DRAW=always) every frame is drawn.
void DrawOnlyForShots(std::function<bool()> shotDue);
bool PixelsWanted();
// The device presented a frame, with or without its pixels. A shot asked while the last
// frame was skipped is taken at the next drawn frame (at shutdown at the latest).
void FramePresented(bool drawn);
}
}  // namespace plat
