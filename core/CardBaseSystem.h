// The data base of the race and the help screen: the owner the main window fills in after
// making the scene.
#pragma once

class CZuvCardBaseSystem {
 public:
  CZuvCardBaseSystem() = default;
  virtual ~CZuvCardBaseSystem() = default;

  void* m_pOwner = nullptr;  // the main window (its handle or the object)
};
