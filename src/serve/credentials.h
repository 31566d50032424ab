#pragma once

// The network host's credentials: who may call, with which role and for which branches.
//
// The settings file holds them under "serve_credentials", each with the SHA-256 digest of its
// token and never the token itself:
//   [{"name": "caixa-01", "role": "register", "branches": ["0001"], "sha256": "<64 hex>"}, …]
// `zel token add` makes the token, prints it once and stores its digest. ZEL_SERVE_TOKEN (or the
// older "serve_token" setting) stays one more credential, with every right.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/access.h"
#include "module/settings_file.h"

namespace zel::serve {

inline constexpr const char* kCredentialsKey = "serve_credentials";

struct Credential {
  std::string name;
  api::Role role = api::Role::Register;
  std::vector<std::string> branches;  // empty: every branch
  std::string sha256;                 // the token's digest, 64 lower-case hexadecimal digits
};

// The SHA-256 digest of a token as 64 lower-case hexadecimal digits.
std::string token_digest(const std::string& token);
// A new token: 256 bits from the system's random source, as 64 hexadecimal digits.
std::string new_token();

// A name is 1 to 64 letters, digits, '.', '_' or '-': it is shown in logs and error texts.
bool valid_credential_name(const std::string& name);
// A branch code as CDFILIAL holds it: 1 to 16 printable characters, no blank.
bool valid_branch(const std::string& branch);

// The credentials of a settings object; throws Error naming the entry that cannot be read (no
// name, an unknown role, a digest that is not 64 hexadecimal digits, a name given twice).
std::vector<Credential> credentials_from(const nlohmann::json& settings);
nlohmann::json credential_json(const Credential& credential);
// As `zel token list` and the logs show it: name, role, branches; never the digest.
nlohmann::json credential_summary(const Credential& credential);

// The caller a request authenticated as, or why it did not.
struct Authentication {
  std::optional<api::Caller> caller;  // nullopt: refused (401)
  std::string refusal;
};

// What one worker checks each request's bearer token against. The settings file is looked at
// (stat) on every request and read again whenever it changed, so a credential removed by
// `zel token remove` is refused by every worker from its next request on, without a restart.
//
// A settings file that cannot be read shuts every credential of the file out (the all-rights
// token of the environment still works) until it is mended: a revocation must never be undone by
// a broken edit. With no credential configured at all, and only when `open_without_credentials`
// (a loopback address with none at start), requests are served without a token, as the host's
// own; once a credential has been seen, never again: removing the last one must not open the
// server to everyone.
class CredentialStore {
 public:
  CredentialStore(SettingsFile settings, const std::string& environment_token,
                  std::string environment_token_name, bool open_without_credentials);

  // `authorization`: the request's Authorization header value ("Bearer TOKEN").
  Authentication authenticate(const std::string& authorization);

 private:
  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long modified_s = 0;
    long modified_ns = 0;
    long changed_s = 0;
    long changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  struct Known {
    Credential credential;
    std::string digest;  // raw 32 bytes
  };

  // Re-reads the file when it is not the one read last. Holds mutex_.
  void refresh();

  const SettingsFile settings_;
  const std::string environment_digest_;  // raw 32 bytes; empty: no such token
  const std::string environment_token_name_;
  const bool open_without_credentials_;

  std::mutex mutex_;
  bool read_once_ = false;
  FileIdentity identity_;
  bool broken_ = false;
  bool credentials_seen_ = false;
  std::vector<Known> known_;
};

// Failed authentication is logged once a minute for each address, with how many requests were
// refused since the last line: a client trying tokens fills no disk.
class FailedAuthentications {
 public:
  using Clock = std::chrono::steady_clock;
  // True when a line is due for `address`; `refused` then receives the refusals it stands for.
  bool note(const std::string& address, Clock::time_point now, long& refused);

 private:
  struct Seen {
    Clock::time_point logged;
    long refused = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Seen> by_address_;
};

}  // namespace zel::serve
