#include "reference_package.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zel_reference {

namespace {

// The folder this package file was loaded from: the script and the journal live beside it, so
// that every copy of the packages answers from its own folder.
std::filesystem::path package_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&run_entry), &info) == 0 || !info.dli_fname) {
    throw std::runtime_error("reference package: cannot tell which folder it was loaded from");
  }
  return std::filesystem::absolute(info.dli_fname).parent_path();
}

char* copy_text(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many calls of `entry` the journal already holds: the position of this call in a scripted
// sequence of answers.
size_t calls_so_far(const std::filesystem::path& journal, const std::string& entry) {
  std::ifstream in(journal);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const nlohmann::json call = nlohmann::json::parse(line, nullptr, false);
    if (call.is_object() && call.value("entry", std::string()) == entry) ++count;
  }
  return count;
}

void append_to_journal(const std::filesystem::path& journal, const nlohmann::json& call) {
  std::ofstream out(journal, std::ios::app);
  out << call.dump() << '\n';
  if (!out) throw std::runtime_error("reference package: cannot write " + journal.string());
}

Answer default_answer(const std::string& entry, const nlohmann::json& reply) {
  Answer answer;
  // The NFC-e reply texts are texts, not a success flag: they stay as the module sent them.
  if (entry != "NFCeOnline" && reply.is_array() && !reply.empty()) {
    nlohmann::json changed = reply;
    changed[0] = true;
    answer.has_reply = true;
    answer.reply_text = changed.dump();
  }
  return answer;
}

Answer read_answer(const std::string& entry, const nlohmann::json& scripted) {
  if (!scripted.is_object()) {
    throw std::runtime_error("reference package: the script's answer for " + entry +
                             " is not an object: " + scripted.dump());
  }
  if (auto error = scripted.find("error"); error != scripted.end()) {
    throw std::runtime_error(error->is_string() ? error->get<std::string>() : error->dump());
  }
  Answer answer;
  answer.result = scripted.value("result", true);
  if (auto raw = scripted.find("raw_reply"); raw != scripted.end()) {
    answer.has_reply = true;
    answer.reply_text = raw->get<std::string>();
  } else if (auto reply = scripted.find("reply"); reply != scripted.end()) {
    answer.has_reply = true;
    answer.reply_text = reply->dump();
  }
  return answer;
}

}  // namespace

Answer scripted_answer(const char* entry, const nlohmann::json& /*args*/,
                       const nlohmann::json& reply) {
  const std::filesystem::path folder = package_folder();
  const std::filesystem::path script_path = folder / kScriptFile;
  std::error_code ec;
  if (!std::filesystem::exists(script_path, ec)) return default_answer(entry, reply);

  const nlohmann::json script = nlohmann::json::parse(read_file(script_path), nullptr, false);
  if (script.is_discarded() || !script.is_object()) {
    throw std::runtime_error("reference package: " + script_path.string() +
                             " is not a JSON object");
  }
  auto scripted = script.find(entry);
  if (scripted == script.end()) return default_answer(entry, reply);
  if (!scripted->is_array()) return read_answer(entry, *scripted);
  if (scripted->empty()) return default_answer(entry, reply);
  // This call is already in the journal, so it is number calls_so_far - 1 of the sequence.
  const size_t calls = calls_so_far(folder / kJournalFile, entry);
  const size_t position = calls > 0 ? calls - 1 : 0;
  return read_answer(entry, (*scripted)[std::min(position, scripted->size() - 1)]);
}

int run_entry(const char* package, const char* entry, Body body, const char* args,
              const char* reply, char** reply_out, char** error_out) {
  try {
    const nlohmann::json args_json = nlohmann::json::parse(args ? args : "");
    const nlohmann::json reply_json = nlohmann::json::parse(reply ? reply : "null");
    append_to_journal(
        package_folder() / kJournalFile,
        {{"package", package}, {"entry", entry}, {"args", args_json}, {"reply", reply_json}});
    const Answer answer = body(entry, args_json, reply_json);
    if (answer.has_reply) {
      *reply_out = copy_text(answer.reply_text);
      if (!*reply_out) throw std::bad_alloc();
    }
    return answer.result ? ZEL_PARTNER_TRUE : ZEL_PARTNER_FALSE;
  } catch (const std::exception& e) {
    // Nothing may unwind into the caller: it may not even be C++.
    *error_out = copy_text(e.what());
    return ZEL_PARTNER_FAILED;
  }
}

}  // namespace zel_reference

extern "C" ZEL_PARTNER_EXPORT int zel_partner_abi_version(void) {
  return ZEL_PARTNER_ABI_VERSION;
}

extern "C" ZEL_PARTNER_EXPORT void zel_partner_free(char* text) {
  std::free(text);
}
