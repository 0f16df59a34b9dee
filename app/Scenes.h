// Scene numbers and the owner of the one scene object that exists at a time.
#pragma once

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

// A scene pointer that owns its object. The deleter is captured where the object is made,
// so the frame can delete any scene through it without knowing every scene class.
template <class T>
class ScenePtr {
 public:
  ScenePtr() = default;
  ScenePtr(const ScenePtr&) = delete;
  ScenePtr& operator=(const ScenePtr&) = delete;
  ~ScenePtr() { Delete(); }
  void Reset(T* obj) {
    Delete();
    m_p = obj;
    m_del = [](void* q) { delete static_cast<T*>(q); };
  }
  void Delete() {
    if (m_p && m_del) m_del(m_p);
    m_p = nullptr;
    m_del = nullptr;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
  void (*m_del)(void*) = nullptr;
};
