// The lobby client stand-in. The game starts it for a net match; it meets a partner through the
// lobby server, starts the game for the match (host or guest), finds the game's window in the
// shared block, and relays the game's blocks to the partner and the partner's to the game, in
// order. It stays until its own game is done with it (the game's window is gone): when the
// partner leaves first, the game is told and may still send its result.
//
// Until the match's game runs, this is all the player has: the room word is asked for, every
// state is spoken (speech library and sound device, through the platform layer) and shown as the
// window's caption, Esc gives up at every wait, and on every failure or giving up the game is
// started again, so the player is back in its menu.
//
// Options, one argument each: /SERVER= /PORT= /PORT_CHAT= /PORT_GAME= /MAIL= /NAME= /EXE=
// /TITLE= /GAMEKBN= /WINDOWTITLE= /LOG=. The game link is /PORT_GAME on /SERVER.
//
// When the match's game has ended, the game is started once more, so the player is back in its
// menu.
//
// Headless runs: TARVEL_LOBBY_TRACE and TARVEL_LOBBY_SCRIPT are this program's trace and
// script; the game it starts gets TARVEL_NEXT_TRACE and TARVEL_NEXT_SCRIPT as its own when set,
// and the one after the match TARVEL_AFTER_TRACE and TARVEL_AFTER_SCRIPT (without the latter a
// headless run starts none); TARVEL_LOBBY_PORT stands in for /PORT_GAME=.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "online/ZuvGameNetScoreDll.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/ipc.h"
#include "platform/keys.h"
#include "platform/library.h"
#include "platform/loop.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/textentry.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "standins/lobby/lobby_wire.h"

extern char** environ;

namespace {

constexpr const char* kMap = "COMMON_APLY_DATA";
constexpr const char* kMutex = "COMMON_APLY_DATA_MUTEX";
// The state value that tells our game its partner's link has closed.
constexpr uint32_t kStatePartnerGone = 9;

uint32_t Word(const std::vector<uint8_t>& b, size_t off) {
  if (b.size() < off + 4) return 0;
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

void PutWord(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// What passes between the two games: every game-data block, and the "race built" state.
bool IsRelayed(const std::vector<uint8_t>& b) {
  if (b.size() < 68) return false;
  uint32_t command = Word(b, 12);
  if (command == 10) return true;
  return command == 8 && Word(b, 16) == 6030 && b.size() >= 76 && Word(b, 68) == 2;
}

// Esc since the last look.
bool GaveUp() {
  for (int vk : plat::TakeKeyDowns())
    if (vk == plat::VK_ESCAPE) return true;
  return false;
}

using Clock = std::chrono::steady_clock;

// How long a server that does not answer may keep the player in "connecting", and how long a
// link that takes nothing may hold up one frame.
constexpr auto kConnectTime = std::chrono::seconds(10);
constexpr auto kWriteTime = std::chrono::milliseconds(2000);

enum class Connected { Yes, No, GaveUp };

// Connects without blocking, so that Esc gives up at any moment and a host that never answers
// is given up after kConnectTime. The link stays non-blocking: every read and write on it has a
// deadline.
Connected Connect(const std::string& host, uint16_t port, int& link) {
  link = -1;
  const auto deadline = std::chrono::steady_clock::now() + kConnectTime;
  // A host name is looked up on a thread of its own: a slow name server holds neither Esc nor
  // the time limit. A lookup given up frees its answer when it comes.
  struct Lookup {
    std::mutex m;
    bool done = false, abandoned = false;
    addrinfo* res = nullptr;
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, service = std::to_string(port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0) res = nullptr;
    std::lock_guard<std::mutex> hold(lookup->m);
    if (lookup->abandoned && res) ::freeaddrinfo(res);
    else lookup->res = res;
    lookup->done = true;
  }).detach();
  addrinfo* res = nullptr;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lookup->m);
      if (lookup->done) {
        res = lookup->res;
        break;
      }
      const bool esc = GaveUp();
      if (esc || std::chrono::steady_clock::now() >= deadline) {
        lookup->abandoned = true;
        return esc ? Connected::GaveUp : Connected::No;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!res) return Connected::No;
  Connected result = Connected::No;
  for (addrinfo* a = res; a && result == Connected::No; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    bool made = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    for (bool pending = !made && errno == EINPROGRESS; pending;) {
      if (GaveUp()) {
        result = Connected::GaveUp;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 100) == 0) continue;
      int error = 0;
      socklen_t len = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      made = error == 0;
      pending = false;
    }
    if (made) {
      link = fd;
      result = Connected::Yes;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(res);
  return result;
}

bool Usage(const char* why) {
  std::fprintf(stderr, "ZuvLobbyClient: %s\n", why);
  return false;
}

struct Options {
  std::map<std::string, std::string> v;
};

// Only a bare program name beside us: never a path, never anything a shell would read.
bool ValidExe(const std::string& exe) {
  return !exe.empty() && exe.find_first_of("/\\ \"'") == std::string::npos && exe[0] != '.';
}

bool ReadOptions(int argc, char** argv, Options& o) {
  static const char* const kKnown[] = {"/SERVER=", "/PORT=",  "/PORT_CHAT=", "/PORT_GAME=",
                                       "/MAIL=",   "/NAME=",  "/EXE=",       "/TITLE=",
                                       "/GAMEKBN=", "/WINDOWTITLE=", "/LOG="};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool known = false;
    for (const char* k : kKnown)
      if (auto val = lobby::OptionValue(a, k)) {
        o.v[k] = *val;
        known = true;
        break;
      }
    if (!known) return Usage(("unknown option: " + a).c_str());
  }
  if (!lobby::IsValidName(o.v["/NAME="])) return Usage("/NAME= must be a name without blanks");
  if (!lobby::ParsePort(o.v["/PORT_GAME="])) return Usage("/PORT_GAME= must be a port");
  if (!ValidExe(o.v["/EXE="])) return Usage("/EXE= must be a program name");
  if (o.v["/SERVER="].empty() || o.v["/SERVER="].find_first_of(" /\\") != std::string::npos)
    return Usage("/SERVER= must be a host name");
  return true;
}

// The environment the game is started with: ours, with the next run's script and trace in
// place of this run's when a test names them.
std::vector<std::string> GameEnvironment(const char* scriptVar, const char* traceVar) {
  const std::string nextScript = plat::Env(scriptVar), nextTrace = plat::Env(traceVar);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("TARVEL_NEXT_", 0) == 0 || v.rfind("TARVEL_AFTER_", 0) == 0) continue;
    if (!nextScript.empty() && v.rfind("TARVEL_SCRIPT=", 0) == 0) continue;
    if (!nextTrace.empty() && v.rfind("TARVEL_TRACE=", 0) == 0) continue;
    env.push_back(v);
  }
  if (!nextScript.empty()) env.push_back("TARVEL_SCRIPT=" + nextScript);
  if (!nextTrace.empty()) env.push_back("TARVEL_TRACE=" + nextTrace);
  return env;
}

// The game started for the match or after a failure, and the one started after the match.
std::vector<std::string> g_gameEnv, g_afterEnv;

// Starts the game beside us with `options` and the environment `env`; its folder is ours.
// The game's process, or 0 when it could not be started.
pid_t StartGame(const std::string& exe, const std::vector<std::string>& options, const std::vector<std::string>& env) {
  std::string bare = exe.size() > 4 && exe.compare(exe.size() - 4, 4, ".exe") == 0 ? exe.substr(0, exe.size() - 4) : exe;
  std::string path = plat::ExeFolder() + "/" + bare;
  std::vector<std::string> args = {path};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars = env;
  for (auto& e : vars) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

// Waits (at most 15 s) for the match's game to be gone altogether, so that the copy started
// after it is not refused as a second one.
void WaitForExit(pid_t pid) {
  for (int i = 0; i < 150 && pid > 0; ++i) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The client's voice: each state is said through the speech library on the sound device
// and shown as the window's caption. A new state cuts off the one sounding.
class Voice {
 public:
  Voice() {
    lib_.Load("ZuvAquesTalk2.dll");
    plat::OpenAudioDevice();
  }
  void Say(const std::string& utf8) {
    plat::SetCaption("ZuvLobbyClient: " + utf8);
    plat::Trace("speak").Str("text", utf8).Emit();
    std::printf("ZuvLobbyClient: %s\n", utf8.c_str());
    std::fflush(stdout);
    using Synthe = unsigned char* (*)(const char*, int, int*);
    using Free = void (*)(unsigned char*);
    auto synthe = reinterpret_cast<Synthe>(lib_.Symbol("AquesTalkSynthe"));
    auto freeWave = reinterpret_cast<Free>(lib_.Symbol("AquesTalkFreeWave"));
    if (!synthe || !freeWave) return;
    int size = 0;
    unsigned char* wave = synthe(plat::Utf8ToCp932(utf8).c_str(), 100, &size);
    if (!wave) return;
    sound_ = plat::SoundBuffer::Create(plat::VoiceKind::Stereo, plat::PcmFormat{8000, 16}, wave,
                                       size > 0 ? static_cast<size_t>(size) : 0);
    freeWave(wave);
    sound_.Play(false);
  }
  // Lets the last words finish before the game speaks over them (at most 15 s).
  // `meanwhile` runs every tenth of a second (a link to keep alive).
  void Finish(const std::function<void()>& meanwhile = {}) {
    for (int i = 0; i < 150 && (sound_.GetStatus() & plat::SOUND_STATUS_PLAYING); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (meanwhile) meanwhile();
    }
  }

 private:
  plat::Library lib_;
  plat::SoundBuffer sound_;
};

// What a player hears of the room-word entry, as in the game's own forms: the prompt, every
// character typed or deleted, and every refusal with its reason.
std::string EntrySpeech(plat::TextEvent ev, const std::string& piece) {
  using plat::TextEvent;
  switch (ev) {
    case TextEvent::Open: return plat::OpenTextEntry().prompt + "　エンターで決定、エスケープでやめます";
    case TextEvent::Typed: return piece;
    case TextEvent::Deleted: return piece + "、削除";
    case TextEvent::TooLong: return "長すぎます。これ以上入力できません";
    case TextEvent::Blank: return "空白は使えません";
    case TextEvent::BadChar: return "この文字は使えません";
    case TextEvent::Empty: return "何も入力されていません";
    case TextEvent::Accepted: return piece.empty() ? std::string("合言葉なし") : piece + "、決定";
    case TextEvent::Cancelled: return std::string();  // giving up is said next
    case TextEvent::Composing: return piece;
    case TextEvent::Reread: return piece.empty() ? std::string("何も入力されていません") : "いまは、" + piece;
  }
  return std::string();
}

// The room word, typed in our window before we connect; empty for none (Enter alone). False when
// the player gave up with Esc. A headless run whose script types nothing is asked nothing.
bool g_window = false;  // our window is up: without one there is nothing to type into

bool AskRoomWord(Voice& voice, std::string& room) {
  if (!g_window) return true;
  bool shown = false;
  plat::TextEntryPresenter presenter;
  presenter.show = [&](plat::TextEvent ev, const std::string& piece) {
    shown = shown || ev == plat::TextEvent::Open;
    const std::string said = EntrySpeech(ev, piece);
    if (!said.empty()) voice.Say(said);
    const plat::OpenEntryView& entry = plat::OpenTextEntry();
    if (entry.open) plat::SetCaption("ZuvLobbyClient: 合言葉: " + entry.text + entry.composing + "_");
  };
  plat::SetTextEntryPresenter(std::move(presenter));
  plat::TextRules rules;  // what the server takes: a name's rules
  rules.maxBytes = 32;
  rules.noBlank = true;
  rules.refused = "\"'/\\";
  std::string word;
  const bool entered =
      plat::TextEntry("合言葉を入力してください。同じ合言葉の相手と対戦します。なければそのままエンター", word, rules);
  plat::SetTextEntryPresenter(plat::TextEntryPresenter{});
  if (entered) room = word;
  return entered || !shown;
}

// Keeps a match's result for the net-match history of the service library.
void KeepResult(uint32_t gameNo, uint32_t category, const std::string& winner, const std::string& loser,
                const std::string& time) {
  plat::Library lib;
  if (!lib.Load("ZuvGameNetScore.dll")) return;
  if (auto keep = reinterpret_cast<PFN_ExpSetNetRecord>(lib.Symbol("ExpSetNetRecord")))
    keep(static_cast<int>(gameNo), static_cast<int>(category), winner.c_str(), loser.c_str(), time.c_str());
}

// Waits (at most 15 s) until the game that started us is gone: a copy started beside it
// would be refused as a second one.
void WaitForOldGame() {
  plat::ipc::SharedBlock block;
  uint32_t slots[2] = {0, 0};
  if (!block.Create(kMap, kMutex)) return;
  for (int i = 0; i < 150 && block.Read(slots) && slots[0] != 0 && plat::ipc::IsWindow(slots[0]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Everything up to the match's game, and the relay. Each failure is said and the game started
// again for its menu.
int Run(int argc, char** argv, Voice& voice) {
  Options o;
  const bool optionsOk = ReadOptions(argc, argv, o);
  const std::string exe = o.v["/EXE="];
  auto backToGame = [&](const std::string& why) {
    std::string said = why;
    said += "ゲームに戻ります。";
    voice.Say(said);
    if (!ValidExe(exe)) return 1;
    WaitForOldGame();
    if (!plat::IsHeadless()) voice.Finish();
    if (!StartGame(exe, {}, g_gameEnv)) voice.Say("ゲームを起動できませんでした。");
    return 1;
  };
  if (!optionsOk) {
    if (!lobby::IsValidName(o.v["/NAME="])) return backToGame("名前が正しくないため、ネット対戦を始められません。");
    return backToGame("ネット対戦の設定が正しくないため、始められません。");
  }
  const std::string name = o.v["/NAME="];
  std::optional<uint16_t> port = lobby::ParsePort(o.v["/PORT_GAME="]);
  if (auto test = lobby::ParsePort(plat::Env("TARVEL_LOBBY_PORT"))) port = test;
  std::string room;
  if (!AskRoomWord(voice, room) || !lobby::IsValidRoom(room)) return backToGame("ネット対戦をやめました。");

  voice.Say("ロビーサーバーに接続しています。");
  int link = -1;
  switch (Connect(o.v["/SERVER="], *port, link)) {
    case Connected::Yes: break;
    case Connected::GaveUp: return backToGame("ネット対戦をやめました。");
    case Connected::No: return backToGame("ロビーサーバーに接続できませんでした。");
  }
  if (!lobby::WriteFrameWithin(link, lobby::HelloFrame(name, room), kWriteTime)) {
    ::close(link);
    return backToGame("ロビーサーバーとの接続が切れました。");
  }
  voice.Say("対戦相手を待っています。エスケープでやめられます。");
  // Nothing here waits on the server: a frame half sent, or a server gone silent, leaves Esc
  // working, and silence past kSilentTime is said and given up.
  lobby::FrameReader reader;
  std::vector<uint8_t> frame;
  auto heard = Clock::now(), sent = heard;
  for (bool matched = false; !matched;) {
    if (GaveUp()) {
      ::close(link);
      return backToGame("ネット対戦をやめました。");
    }
    pollfd p{link, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const auto fill = reader.FillFrom(link);
      while (!matched && reader.Take(frame)) {
        heard = Clock::now();
        matched = !frame.empty();  // else a keepalive answered
      }
      if (!matched && fill != lobby::FrameReader::Fill::Ok) {
        ::close(link);
        return backToGame("ロビーサーバーとの接続が切れました。");
      }
    }
    const auto now = Clock::now();
    if (!matched && now - heard > lobby::kSilentTime) {
      ::close(link);
      return backToGame("ロビーサーバーから応答がありません。");
    }
    if (!matched && now - sent >= lobby::kKeepAliveEvery) {
      sent = now;
      if (!lobby::WriteFrameWithin(link, {}, kWriteTime)) {
        ::close(link);
        return backToGame("ロビーサーバーとの接続が切れました。");
      }
    }
  }
  bool parent = false;
  int gameNo = 0;
  std::string enemy;
  if (!lobby::ParseMatchFrame(frame, parent, gameNo, enemy)) {
    ::close(link);
    return backToGame("ロビーサーバーからの返事が正しくありません。");
  }
  std::string paired = enemy;
  paired += "さんと対戦します。";
  paired += parent ? "あなたがコースを選びます。" : "相手がコースを選びます。";
  voice.Say(paired);

  plat::ipc::Endpoint own;
  plat::ipc::SharedBlock block;
  if (!own.Open() || !block.Create(kMap, kMutex)) {
    ::close(link);
    return backToGame("ネット対戦の準備ができませんでした。");
  }
  uint32_t slots[2] = {0, 0};
  block.Read(slots);
  const uint32_t oldGame = slots[0];
  slots[1] = own.Handle();
  block.Write(slots);

  auto keepAlive = [&] {
    if (Clock::now() - sent < lobby::kKeepAliveEvery) return;
    sent = Clock::now();
    lobby::WriteFrameWithin(link, {}, kWriteTime);
  };
  if (!plat::IsHeadless()) voice.Finish(keepAlive);
  std::vector<std::string> match = {"/START=ON", "/GAMENO=" + std::to_string(gameNo), "/PLAYER=" + name,
                                    "/ENEMY=" + enemy};
  if (parent) match.insert(match.begin() + 1, "/PARENT=ON");
  const pid_t gamePid = StartGame(exe, match, g_gameEnv);
  if (!gamePid) {
    ::close(link);
    voice.Say("ゲームを起動できませんでした。");
    return 1;
  }
  // The game publishes its window at start; an older run's handle does not count. The partner
  // is kept alive meanwhile, and what it sends waits in the reader.
  uint32_t game = 0;
  for (int i = 0; i < 600 && !game; ++i) {
    if (block.Read(slots) && slots[0] != 0 && (slots[0] != oldGame || i > 100) && plat::ipc::IsWindow(slots[0])) {
      game = slots[0];
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      keepAlive();
    }
  }
  if (!game) {
    ::close(link);
    voice.Say("ゲームが始まりませんでした。");
    return 1;
  }
  std::printf("ZuvLobbyClient: %s, match %d against %s, game window %u\n", parent ? "host" : "guest",
              gameNo, enemy.c_str(), game);
  std::fflush(stdout);

  // The partner's link, until it closes or goes silent. Our game is then told (and says so),
  // goes on alone and may still send us its result, so we stay until it has gone.
  auto partnerGone = [&] {
    if (link < 0) return;
    ::close(link);
    link = -1;
    std::vector<uint8_t> gone(76, 0);
    PutWord(gone, 12, 8);
    PutWord(gone, 16, 6030);
    PutWord(gone, 68, kStatePartnerGone);
    plat::ipc::SendCopyData(game, own.Handle(), 100, gone.data(), gone.size(), 20000);
    std::printf("ZuvLobbyClient: the partner has left\n");
    std::fflush(stdout);
  };
  auto toGame = [&] {
    while (link >= 0 && reader.Take(frame)) {
      heard = Clock::now();
      if (IsRelayed(frame)) plat::ipc::SendCopyData(game, own.Handle(), 100, frame.data(), frame.size(), 20000);
    }
  };
  heard = Clock::now();
  toGame();  // what came while the game was starting
  auto lastCheck = Clock::now();
  for (;;) {
    pollfd p[2] = {{own.Fd(), POLLIN, 0}, {link, POLLIN, 0}};  // poll skips a closed link (-1)
    ::poll(p, 2, 500);
    if (p[0].revents & POLLIN) {
      own.Receive([&](plat::ipc::Block&& b) {
        if (b.sender != game || b.kind != 100) return;
        if (IsRelayed(b.data)) {
          if (link >= 0) {
            if (lobby::WriteFrameWithin(link, b.data, kWriteTime)) sent = Clock::now();
            else partnerGone();
          }
        } else if (b.data.size() >= 68 && Word(b.data, 12) == 300 && b.data.size() == 808) {
          // The match result: the winner and loser names and the time, kept for the history.
          auto text = [&](size_t off, size_t n) {
            std::string s(reinterpret_cast<const char*>(b.data.data()) + 68 + off, n);
            return s.substr(0, s.find('\0'));
          };
          const std::string winner = text(138, 100), loser = text(238, 100), time = text(338, 100);
          KeepResult(Word(b.data, 72), Word(b.data, 88), winner, loser, time);
          std::printf("ZuvLobbyClient: result of match %u: winner %s, loser %s, time %s\n", Word(b.data, 72),
                      plat::Cp932ToUtf8(winner).c_str(), plat::Cp932ToUtf8(loser).c_str(), time.c_str());
          std::fflush(stdout);
        }
      });
    }
    if (link >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const auto fill = reader.FillFrom(link);
      toGame();
      if (fill != lobby::FrameReader::Fill::Ok) partnerGone();
    }
    const auto now = Clock::now();
    if (link >= 0 && now - heard > lobby::kSilentTime) partnerGone();  // a half-open link
    if (link >= 0 && now - sent >= lobby::kKeepAliveEvery) {
      sent = now;
      if (!lobby::WriteFrameWithin(link, {}, kWriteTime)) partnerGone();
    }
    if (now - lastCheck > std::chrono::seconds(1)) {
      lastCheck = now;
      if (!plat::ipc::IsWindow(game)) break;
    }
  }
  // Our window is gone: clear slot 1, leave slot 0 to the game.
  if (block.Read(slots) && slots[1] == own.Handle()) {
    slots[1] = 0;
    block.Write(slots);
  }
  if (link >= 0) ::close(link);
  // The match is over: the player goes back to the game's menu, not into silence. A headless
  // run starts it only when a test names the script it runs.
  if (plat::IsHeadless() && plat::Env("TARVEL_AFTER_SCRIPT").empty()) return 0;
  voice.Say("ネット対戦が終わりました。ゲームに戻ります。");
  WaitForExit(gamePid);
  if (!plat::IsHeadless()) voice.Finish();
  if (!StartGame(exe, {}, g_afterEnv)) voice.Say("ゲームを起動できませんでした。");
  return 0;
}

// This program's own trace and script, never the game's, which it may start with them.
void UseOwn(const char* name, const char* own) {
  std::string v = plat::Env(own);
  if (v.empty()) ::unsetenv(name);
  else ::setenv(name, v.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  g_gameEnv = GameEnvironment("TARVEL_NEXT_SCRIPT", "TARVEL_NEXT_TRACE");
  g_afterEnv = GameEnvironment("TARVEL_AFTER_SCRIPT", "TARVEL_AFTER_TRACE");
  UseOwn("TARVEL_TRACE", "TARVEL_LOBBY_TRACE");
  UseOwn("TARVEL_SCRIPT", "TARVEL_LOBBY_SCRIPT");
  // A small window of our own takes the keyboard (Esc); without a window system we only speak.
  if (plat::Startup("ZuvLobbyClient") && plat::CreateMainWindow("ZuvLobbyClient")) {
    plat::SetWindowRect(100, 100, 480, 120);
    g_window = true;
  }
  int code = 0;
  {
    Voice voice;
    code = Run(argc, argv, voice);
  }
  plat::CloseAudioDevice();
  plat::Shutdown(code);
  return code;
}
