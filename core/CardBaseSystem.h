// The common base of the race and the help screen.
#pragma once

class CZuvCardBaseSystem {
 public:
  CZuvCardBaseSystem() = default;
  virtual ~CZuvCardBaseSystem() = default;
};
