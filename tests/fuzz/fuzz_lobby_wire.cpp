// Fuzz target for the lobby link's frames as the lobby client and server read them off the
// network: the stream cut into frames, the hello and the match message.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "standins/lobby/lobby_wire.h"

namespace {

// Each input is used twice: whole, as one frame body given to both parsers, then as a raw stream
// that the frame reader has to cut up. Parse results are ignored, since refusing bad bytes is a
// normal outcome.
int FuzzLobbyWire(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::string name, room, enemy;
  bool parent = false;
  int gameNo = 0;
  lobby::ParseHello(bytes, name, room);
  lobby::ParseMatchFrame(bytes, parent, gameNo, enemy);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  size_t sent = 0;
  while (sent < size) {
    // One thread both writes and reads, so a blocking send would hang once the socket buffer
    // filled; what does not fit is dropped.
    ssize_t k = ::send(pair[0], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (k <= 0) break;
    sent += static_cast<size_t>(k);
  }
  ::shutdown(pair[0], SHUT_WR);
  lobby::FrameReader reader;
  std::vector<uint8_t> frame;
  for (int i = 0; i < 64; ++i) {
    // Complete frames are drained before the next fill, and any result but Ok ends the loop.
    const auto fill = reader.FillFrom(pair[1]);
    while (reader.Take(frame)) lobby::ParseHello(frame, name, room);
    if (fill != lobby::FrameReader::Fill::Ok) break;
  }
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}

std::vector<std::string> LobbyWireSeeds() {
  auto framed = [](const std::vector<uint8_t>& f) {
    std::string s(4, '\0');
    // The length goes in front, low byte first: 300 bytes give 2C 01 00 00.
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(f.size() >> (8 * i));
    return s + std::string(f.begin(), f.end());
  };
  auto hello = lobby::HelloFrame("taro", "midori"), match = lobby::MatchFrame(true, 3, "hanako");
  // Two bare bodies for the parsers, a stream with an empty frame in its middle, and a prefix
  // announcing 249872 bytes with three following.
  return {std::string(hello.begin(), hello.end()), std::string(match.begin(), match.end()),
          framed(hello) + framed({}) + framed(match), std::string("\x10\xD0\x03\x00HEL", 7)};
}

const FuzzRegistration kLobbyWire({"lobbywire", FuzzLobbyWire, LobbyWireSeeds, {},
                                   {std::string("HELLO\0", 6), std::string("MATCH\0", 6), std::string("\0\0\0\0", 4),
                                    std::string("\xff\xff\xff\xff", 4)}});

}  // namespace
