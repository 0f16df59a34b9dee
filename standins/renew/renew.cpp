// Our updater: there is no update server, so it notes the options it was started with (in
// renew.log under the user data folder), says that no update is available and exits. What it
// says goes to its standard output, which the game reads and shows in its spoken box.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
  std::string file, server, title;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto take = [&](const char* key, std::string& out) {
      std::string k = key;
      if (a.compare(0, k.size(), k) == 0) out = a.substr(k.size());
    };
    take("/FILE=", file);
    take("/SERVER_PATH=", server);
    take("/APPTITLE=", title);
  }
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) base = x;
  else if (const char* h = std::getenv("HOME")) base = std::string(h) + "/.local/share";
  else base = "/tmp";
  for (const char* part : {"/BRENNICK", "/TARVEL2"}) {
    base += part;
    ::mkdir(base.c_str(), 0700);
  }
  if (FILE* f = std::fopen((base + "/renew.log").c_str(), "a")) {
    std::fprintf(f, "%lld\tFILE=%s\tSERVER_PATH=%s\tAPPTITLE=%s\n", static_cast<long long>(std::time(nullptr)),
                 file.c_str(), server.c_str(), title.c_str());
    std::fclose(f);
  }
  std::printf("%s: 新しい更新はありません。\n", title.empty() ? "ZuvRenew" : title.c_str());
  return 0;
}
