// Scene numbers, and what the frame asks of the one scene that runs at a time.
#pragma once
#include <memory>

enum SceneId : int {
  DEF_SEEN_MENU = 0,
  DEF_SEEN_RACE = 1,
  DEF_SEEN_CHKSOUND = 2,
  DEF_SEEN_MENUEND = 3,
  DEF_SEEN_TESTRUN = 4,
  DEF_SEEN_GAMEOVER = 6,
  DEF_SEEN_EQUIP = 7,
  DEF_SEEN_COURSEMODE = 8,
  DEF_SEEN_SCHOOL = 9,
  DEF_SEEN_STAFFROLL = 10,
  DEF_SEEN_MENUNET = 11,
  DEF_SEEN_TAIKYU = 12,
  DEF_SEEN_COURSE = 20,
  DEF_SEEN_INFO = 30,
  DEF_SEEN_NETINFO = 31,
  DEF_SEEN_SETTINGS = 40,
  DEF_SEEN_HELP = 41,
  DEF_SEEN_VOLUME = 42,
  DEF_SEEN_NETRACE = 50,
  DEF_SEEN_NETLOBBY = 100,
  DEF_SEEN_NETRECORD = 120,
};

// What the frame asks of the scene it runs. Every operation is pure, so a scene class states
// each one itself and never takes another scene's by deriving from it.
class Scene {
 public:
  virtual ~Scene() = default;
  // A timer's tick (the game tick, the race's start timer, the render timer...). False when
  // the tick ended the scene: its object is gone and nothing of it may be drawn.
  virtual bool Tick(unsigned timerId) = 0;
  virtual void Draw() = 0;
  // A key pressed; non-zero when the scene is finished.
  virtual int Key(int vk) = 0;
  // Reads the results and switches to where they lead. The switch deletes this object, so it
  // is the last thing done.
  virtual void Finished() = 0;
};

// A scene that runs one screen or race object of type T, which it owns.
template <class T>
class SceneOf : public Scene {
 public:
  T& Object() const { return *m_object; }

 protected:
  explicit SceneOf(std::unique_ptr<T> object) : m_object(std::move(object)) {}

 private:
  std::unique_ptr<T> m_object;
};
