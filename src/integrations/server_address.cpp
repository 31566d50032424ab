#include "integrations/server_address.h"

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "core/formats.h"
#include "module/settings_file.h"

namespace zel {
namespace {

// A host alone, or host, ":" and port: the host is the text before the first ":", the port the
// number after it (211 without a colon). The host is set before the port is converted, so a port
// that is not a number leaves the host answered and the port as it was.
void split_address(const std::string& text, std::string& host, int64_t& port) {
  const size_t colon = text.find(':');
  host = text.substr(0, colon);
  if (colon == std::string::npos) {
    port = kDefaultServerPort;
    return;
  }
  const int64_t value = StrToInt(text.substr(colon + 1));
  // Ports are 32-bit integers on every front end that reads them.
  if (value < INT32_MIN || value > INT32_MAX) {
    throw ConversionError("'" + text.substr(colon + 1) + "' is not a valid integer value");
  }
  port = value;
}

}  // namespace

bool BuscaIpServer(TrdmFuncoesGeral& /*module*/, const std::string& address,
                   const std::string& alternative, Variant& result) {
  const SettingsFile settings = SettingsFile::in_home();
  std::string host;
  int64_t port = 0;
  const std::string& given = !address.empty() ? address : alternative;
  if (!given.empty()) {
    try {
      split_address(given, host, port);
      settings.set(kIpServerWritten, host + ":" + std::to_string(port));
    } catch (const std::exception&) {
      // Guarded step: storing a given address never fails the lookup. A port that is not a
      // number stores nothing and answers port 0; a store that failed (a settings file that
      // cannot be read is never overwritten) still answers what was given.
    }
  } else if (const std::optional<std::string> stored = settings.get(_sIPServer)) {
    split_address(*stored, host, port);
  }
  if (result.is_array() && result.as_array().low <= 0 && result.as_array().high() >= 1) {
    result[0] = Variant(host);
    result[1] = Variant(port);
  } else {
    result = Variant::array_of({Variant(host), Variant(port)});
  }
  return true;
}

}  // namespace zel
