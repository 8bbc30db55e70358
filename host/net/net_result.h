// The result of connection operations and the connection state of the game-server link.
// The state only ever holds Unknown, Success_ConnectedServer, error_connect and idle_connect
// (or what a script writes); Failed_ConnectServer is only passed to result handlers; 1 and 2
// exist for the scripts' sake and are not used by the host.
#pragma once

#include <cstdint>

namespace lt {

enum class NetResult : int32_t {
  Unknown = 0,
  Failed_CreateSocket = 1,
  Success_CreateSocket = 2,
  Failed_ConnectServer = 3,
  Success_ConnectedServer = 4,
  error_connect = 5,
  idle_connect = 6,
};

const char* NetResultName(NetResult r);

}  // namespace lt
