// The application object: loads the settings and runs the main window.
#pragma once

class CTarvelApp {
 public:
  virtual ~CTarvelApp() = default;
  // Runs the whole program; always false, so that the program ends with the window.
  bool InitInstance();
};

extern CTarvelApp theApp;
