#include "app/TarvelApp.h"

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "core/ZuvLog.h"
#include "platform/loop.h"
#include "platform/window.h"

// The global objects, in one place so they are built in this order and destroyed in reverse.
CTarvelIni g_Ini;
CTarvelApp theApp;

bool CTarvelApp::InitInstance() {
  g_Ini.Load();
  if (!plat::CreateMainWindow("ターベル　Ver 2.0　ベータ版")) return false;
  CTarvelDlg dlg;
  plat::SetDialogWindow(&dlg);
  dlg.OnInitDialog();
  plat::RunDialog(dlg);
  dlg.DestroyWindow();
  return false;
}
