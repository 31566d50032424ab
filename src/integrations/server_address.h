#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// Where the back-office server's address is kept. The Windows platform kept it in the registry
// under the key the host library names _sSiteWebCliKey; here the module's settings file in the
// home folder (settings_file.h) takes the key's place. The value is read under the name the host
// library gives as _sIPServer and written under the literal name "IpServer"; both are the same
// text, so a stored address is read back.
inline constexpr const char* _sIPServer = "IpServer";
inline constexpr const char* kIpServerWritten = "IpServer";

// The port a server address without one takes.
inline constexpr int kDefaultServerPort = 211;

// Answers the server's host and port in elements 0 (text) and 1 (integer) of `result` (a caller's
// array covering both keeps its other elements; anything else is replaced by a two-element array)
// and returns true. An address given in `address`, or else in `alternative`, is stored as
// host + ":" + port and answered; a given address whose port is not a number answers its host with
// port 0 and stores nothing, and a store that fails still answers. Without a given address the
// stored one is answered (empty host and port 0 when none); a stored port that is not a number, or
// a settings file that cannot be read, raises.
bool BuscaIpServer(TrdmFuncoesGeral& module, const std::string& address,
                   const std::string& alternative, Variant& result);

}  // namespace zel
