// zel token: the network host's credentials, kept in the settings file as digests of their tokens.
//   zel token add NAME --role ROLE [--branch CDFILIAL]…   prints the new token once
//   zel token list                                         names, roles and branches
//   zel token remove NAME                                  refused by every worker from now on
#include <algorithm>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "api/access.h"
#include "cli/command.h"
#include "module/settings_file.h"
#include "serve/credentials.h"

namespace zel::cli {
namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "zel token add NAME --role register|manager|admin [--branch CDFILIAL]... | zel token list | "
    "zel token remove NAME";

// The credentials as stored, checked: a list that cannot be read is never rewritten.
std::vector<serve::Credential> stored(const json& value) {
  // Wrapping the single value under kCredentialsKey lets it go through the same parser that reads
  // the whole settings file.
  return serve::credentials_from(json{{serve::kCredentialsKey, value}});
}

// The inverse of stored: each credential goes through credential_json, and an empty vector gives
// an empty array.
json stored_json(const std::vector<serve::Credential>& credentials) {
  json list = json::array();
  for (const serve::Credential& credential : credentials)
    list.push_back(serve::credential_json(credential));
  return list;
}

int add_credential(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) return bad_request(out, std::string("usage: ") + kUsage);
  serve::Credential credential;
  credential.name = args[0];
  if (!serve::valid_credential_name(credential.name)) {
    return bad_request(out, "a credential's name is 1 to 64 letters, digits, '.', '_' or '-'");
  }
  std::optional<api::Role> role;
  // Each flag takes the next argument. A flag given last, with no value after it, or any other
  // word ends in the usage error. --role given twice keeps the last one.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--role" && i + 1 < args.size()) {
      role = api::role_from_name(args[++i]);
      if (!role)
        return bad_request(out, "--role: expected register, manager or admin, got " + args[i]);
    } else if (args[i] == "--branch" && i + 1 < args.size()) {
      const std::string& branch = args[++i];
      if (!serve::valid_branch(branch))
        return bad_request(out, "--branch: invalid branch code " + branch);
      // Repeated branches are kept once, in first-seen order: --branch 01 --branch 02 --branch 01
      // stores [01, 02].
      if (std::find(credential.branches.begin(), credential.branches.end(), branch) ==
          credential.branches.end()) {
        credential.branches.push_back(branch);
      }
    } else {
      return bad_request(out, std::string("usage: ") + kUsage);
    }
  }
  if (!role) return bad_request(out, "--role is required: register, manager or admin");
  credential.role = *role;
  // The token is made before the settings update. Only its digest goes into the credential that is
  // stored.
  const std::string token = serve::new_token();
  credential.sha256 = serve::token_digest(token);

  bool taken = false;
  // The lambda sees the current list and answers the list to write back. taken is set inside it
  // and read only after update returns.
  SettingsFile::in_home().update(serve::kCredentialsKey, [&](const json& current) {
    std::vector<serve::Credential> credentials = stored(current);
    taken = std::any_of(credentials.begin(), credentials.end(),
                        [&](const serve::Credential& c) { return c.name == credential.name; });
    // A duplicate name leaves the list as it was, and the freshly made token is dropped without
    // ever being shown.
    if (!taken) credentials.push_back(credential);
    return stored_json(credentials);
  });
  if (taken) {
    return bad_request(out, "a credential named \"" + credential.name +
                                "\" exists: remove it first to give it a new token");
  }
  // The only time the token is shown: the settings file keeps its digest alone.
  json answer = serve::credential_summary(credential);
  answer["token"] = token;
  out << answer.dump() << "\n";
  return kExitOk;
}

// Takes no arguments and reads the whole settings file through credentials_from.
int list_credentials(const std::vector<std::string>& args, std::ostream& out) {
  if (!args.empty()) return bad_request(out, std::string("usage: ") + kUsage);
  json answer = json::array();
  for (const serve::Credential& credential :
       serve::credentials_from(SettingsFile::in_home().read())) {
    answer.push_back(serve::credential_summary(credential));
  }
  out << answer.dump() << "\n";
  return kExitOk;
}

int remove_credential(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) return bad_request(out, std::string("usage: ") + kUsage);
  bool found = false;
  SettingsFile::in_home().update(serve::kCredentialsKey, [&](const json& current) {
    std::vector<serve::Credential> credentials = stored(current);
    // remove_if moves the credentials to keep to the front and answers where the removed tail
    // starts. Every credential with the name goes, and a non-empty tail means one was found.
    const auto kept = std::remove_if(credentials.begin(), credentials.end(),
                                     [&](const serve::Credential& c) { return c.name == args[0]; });
    found = kept != credentials.end();
    credentials.erase(kept, credentials.end());
    return stored_json(credentials);
  });
  // Even when nothing matched, the lambda handed update the same list to write back.
  if (!found) return bad_request(out, "no credential named \"" + args[0] + "\"");
  out << json{{"removed", args[0]}}.dump() << "\n";
  return kExitOk;
}

int token_command(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) return bad_request(out, std::string("usage: ") + kUsage);
  // Everything after the subcommand word is passed on to it.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (args[0] == "add") return add_credential(rest, out);
    if (args[0] == "list") return list_credentials(rest, out);
    if (args[0] == "remove") return remove_credential(rest, out);
  } catch (const std::exception& e) {
    out << json{{"error", std::string(e.what())}}.dump() << "\n";
    return kExitFailed;
  }
  // An unknown subcommand word gets the usage text.
  return bad_request(out, std::string("usage: ") + kUsage);
}

const CommandRegistrar token_registrar("token", kUsage, &token_command);

}  // namespace
}  // namespace zel::cli
