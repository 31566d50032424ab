/*
 * Authenticates bearer tokens against credentials from the settings file, keeping only SHA-256
 * digests of tokens. credentials_from validates the entries. CredentialStore::refresh rereads the
 * file whenever its identity (device, inode, size, modification and change times) differs from the
 * last read. authenticate then compares the presented token's digest with every known digest and
 * with the environment token's. new_token draws a fresh token from the system's random source, and
 * token_digest gives the hexadecimal digest to store for it. FailedAuthentications limits how
 * often refusals from one address are logged.
 */
#include "serve/credentials.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>

#include "core/error.h"
#include "module/settings_file.h"

namespace zel::serve {

namespace {

constexpr size_t kDigestBytes = SHA256_DIGEST_LENGTH;
constexpr size_t kTokenBytes = 32;  // 256 bits
constexpr const char* kBearer = "Bearer ";

// The raw 32 bytes; every comparison is between raw digests, not their hexadecimal text.
std::string raw_digest(const std::string& token) {
  unsigned char digest[kDigestBytes];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), kDigestBytes);
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // High half first, in lower case: the byte 0xA7 gives "a7".
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 32 bytes of a digest written as 64 hexadecimal digits; empty when it is not one.
std::string digest_bytes(const std::string& text) {
  // Upper- and lower-case digits are both accepted, so a stored digest matches in either case.
  if (text.size() != 2 * kDigestBytes) return "";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return "";
    // "a7" gives 10 * 16 + 7 = 167.
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

bool same_digest(const std::string& a, const std::string& b) {
  // A digest of any other length, such as the one kept when no environment token is given, never
  // matches. CRYPTO_memcmp takes the same time wherever the bytes differ.
  return a.size() == kDigestBytes && b.size() == kDigestBytes &&
         CRYPTO_memcmp(a.data(), b.data(), kDigestBytes) == 0;
}

api::Caller caller_of(const Credential& credential) {
  return api::Caller{credential.name, credential.role, credential.branches};
}

}  // namespace

std::string token_digest(const std::string& token) {
  return hex(raw_digest(token));
}

std::string new_token() {
  unsigned char bytes[kTokenBytes];
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked or be interrupted, so it is called until all 32
  // bytes are filled. An interruption is retried; any other failure throws. The token is the 64
  // hexadecimal digits of those bytes.
  while (filled < kTokenBytes) {
    const ssize_t n = ::getrandom(bytes + filled, kTokenBytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw Error(std::string("cannot read the system's random source: ") + std::strerror(errno));
    filled += static_cast<size_t>(n);
  }
  return hex(std::string(reinterpret_cast<const char*>(bytes), kTokenBytes));
}

bool valid_credential_name(const std::string& name) {
  // From 1 to 64 letters, digits, dots, underscores or hyphens.
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool valid_branch(const std::string& branch) {
  // From 1 to 16 bytes with no space, control byte or DEL; bytes above 0x7f pass.
  if (branch.empty() || branch.size() > 16) return false;
  for (const char c : branch) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::vector<Credential> credentials_from(const nlohmann::json& settings) {
  std::vector<Credential> out;
  const auto list = settings.find(kCredentialsKey);
  // An absent or null list means no credentials, not an error.
  if (list == settings.end() || list->is_null()) return out;
  if (!list->is_array()) {
    throw Error(std::string("\"") + kCredentialsKey + "\" must be a list of credentials");
  }
  // The first faulty entry throws, so one bad entry rejects the whole list; names are collected to
  // refuse a repeated one.
  std::set<std::string> names;
  for (size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& entry = (*list)[i];
    const std::string place = std::string(kCredentialsKey) + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) throw Error(place + " must be an object");
    Credential credential;
    const auto text = [&](const char* key) -> std::string {
      const auto it = entry.find(key);
      if (it == entry.end() || !it->is_string()) {
        throw Error(place + ": \"" + key + "\" must be a text");
      }
      return it->get<std::string>();
    };
    credential.name = text("name");
    if (!valid_credential_name(credential.name)) throw Error(place + ": invalid name");
    if (!names.insert(credential.name).second) {
      throw Error(place + ": the name \"" + credential.name + "\" is given twice");
    }
    const auto role = api::role_from_name(text("role"));
    if (!role)
      throw Error(place + " (" + credential.name + "): unknown role \"" + text("role") + "\"");
    credential.role = *role;
    credential.sha256 = text("sha256");
    // Only the digest's form is checked here; it stays text, and refresh converts it to bytes.
    if (digest_bytes(credential.sha256).empty()) {
      throw Error(place + " (" + credential.name + "): \"sha256\" must be 64 hexadecimal digits");
    }
    // Absent or null branches leave the list empty.
    if (const auto branches = entry.find("branches");
        branches != entry.end() && !branches->is_null()) {
      if (!branches->is_array())
        throw Error(place + " (" + credential.name + "): \"branches\" must be a list");
      for (const nlohmann::json& branch : *branches) {
        if (!branch.is_string() || !valid_branch(branch.get<std::string>())) {
          throw Error(place + " (" + credential.name + "): invalid branch " + branch.dump());
        }
        credential.branches.push_back(branch.get<std::string>());
      }
    }
    out.push_back(std::move(credential));
  }
  return out;
}

// Includes the digest, unlike credential_summary.
nlohmann::json credential_json(const Credential& credential) {
  return nlohmann::json{{"name", credential.name},
                        {"role", api::role_name(credential.role)},
                        {"branches", credential.branches},
                        {"sha256", credential.sha256}};
}

nlohmann::json credential_summary(const Credential& credential) {
  return nlohmann::json{{"name", credential.name},
                        {"role", api::role_name(credential.role)},
                        {"branches", credential.branches}};
}

// The environment token is hashed once here; an empty token keeps no digest, so nothing can match
// it.
CredentialStore::CredentialStore(SettingsFile settings, const std::string& environment_token,
                                 std::string environment_token_name, bool open_without_credentials)
    : settings_(std::move(settings)),
      environment_digest_(environment_token.empty() ? "" : raw_digest(environment_token)),
      environment_token_name_(std::move(environment_token_name)),
      open_without_credentials_(open_without_credentials) {}

void CredentialStore::refresh() {
  FileIdentity now;
  struct stat info {};
  const bool stated = ::stat(settings_.path().c_str(), &info) == 0;
  if (stated) {
    now = FileIdentity{true,
                       info.st_dev,
                       info.st_ino,
                       info.st_size,
                       static_cast<long>(info.st_mtim.tv_sec),
                       static_cast<long>(info.st_mtim.tv_nsec),
                       static_cast<long>(info.st_ctim.tv_sec),
                       static_cast<long>(info.st_ctim.tv_nsec)};
  } else if (errno != ENOENT) {
    // Neither there nor absent (a folder it may not enter): as broken as a file it cannot read.
    if (!broken_) {
      // The message is printed only when the store turns broken, not on every later request.
      std::cerr << nlohmann::json{{"error", "cannot look at the settings file " + settings_.path() +
                                                ": " + std::strerror(errno) +
                                                "; its credentials are refused"}}
                       .dump()
                << std::endl;
    }
    broken_ = true;
    credentials_seen_ = true;
    known_.clear();
    // Clearing read_once_ makes the next successful stat reread the file even if its identity is
    // unchanged.
    read_once_ = false;
    return;
  }
  // An unchanged identity keeps the credentials of the last read without opening the file.
  if (read_once_ && now == identity_) return;
  // The identity is recorded before reading, so a file that fails to parse is not read again until
  // it changes.
  identity_ = now;
  read_once_ = true;
  std::vector<Known> known;
  try {
    const nlohmann::json settings = settings_.read();
    for (Credential& credential : credentials_from(settings)) {
      const std::string digest = digest_bytes(credential.sha256);
      known.push_back(Known{std::move(credential), digest});
    }
    broken_ = false;
  } catch (const std::exception& e) {
    // Guarded step: a settings file half edited by hand must not stop the worker; its
    // credentials are refused until it reads again.
    std::cerr << nlohmann::json{{"error", std::string(e.what()) + "; the credentials of " +
                                              settings_.path() + " are refused until it is mended"}}
                     .dump()
              << std::endl;
    broken_ = true;
    known.clear();
  }
  known_ = std::move(known);
  // Once any credential or broken file has been seen, the flag stays set, so removing every
  // credential later refuses requests rather than reopening the unconfigured mode.
  credentials_seen_ = credentials_seen_ || broken_ || !known_.empty();
}

Authentication CredentialStore::authenticate(const std::string& authorization) {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh();
  // This open or unconfigured answer applies only while no credential, environment token or broken
  // file has ever been seen.
  if (known_.empty() && environment_digest_.empty() && !broken_ && !credentials_seen_) {
    if (open_without_credentials_)
      return Authentication{api::Caller{"-", api::Role::Admin, {}}, ""};
    return Authentication{std::nullopt, "no credential is configured"};
  }
  const std::string bearer = kBearer;
  // The prefix is case-sensitive, and at least one character must follow it.
  if (authorization.size() <= bearer.size() ||
      authorization.compare(0, bearer.size(), bearer) != 0) {
    return Authentication{std::nullopt, "missing or wrong bearer token"};
  }
  const std::string presented = raw_digest(authorization.substr(bearer.size()));
  // Every digest is compared, each in constant time, so the answer's timing tells nothing of
  // which credential came close.
  std::optional<api::Caller> found;
  // The environment token is checked first, so it wins over a file credential with the same
  // digest.
  if (same_digest(presented, environment_digest_)) {
    found = api::Caller{environment_token_name_, api::Role::Admin, {}};
  }
  for (const Known& known : known_) {
    // The loop never stops early; only the first match is kept.
    if (same_digest(presented, known.digest) && !found) found = caller_of(known.credential);
  }
  if (!found) return Authentication{std::nullopt, "missing or wrong bearer token"};
  return Authentication{found, ""};
}

// Returns whether this refusal is to be logged, and sets refused to the number of refusals the
// logged line stands for.
bool FailedAuthentications::note(const std::string& address, Clock::time_point now, long& refused) {
  constexpr auto kInterval = std::chrono::minutes(1);
  constexpr size_t kMaxAddresses = 4096;
  std::lock_guard<std::mutex> lock(mutex_);
  // Pruning runs only when the table is full.
  if (by_address_.size() >= kMaxAddresses) {
    // Addresses quiet for a minute are forgotten: their next refusal is logged anyway.
    for (auto it = by_address_.begin(); it != by_address_.end();) {
      // erase returns the following element, so the walk continues from it.
      it = now - it->second.logged >= kInterval ? by_address_.erase(it) : std::next(it);
    }
  }
  const auto it = by_address_.find(address);
  if (it == by_address_.end()) {
    // With the table still full, a new address is neither tracked nor logged.
    if (by_address_.size() >= kMaxAddresses) {
      refused = 1;
      return false;  // a flood from ever new addresses: the lines already written tell of it
    }
    // The first refusal is logged at once; later ones are counted from 0.
    by_address_[address] = Seen{now, 0};
    refused = 1;
    return true;
  }
  ++it->second.refused;
  // Refusals at 0 s, 10 s, 20 s and 70 s: the first is logged with 1, the next two only counted,
  // and the one at 70 s is logged with 3.
  if (now - it->second.logged < kInterval) return false;
  refused = it->second.refused;
  // The interval restarts from this logged line.
  it->second = Seen{now, 0};
  return true;
}

}  // namespace zel::serve
