// The reference partner packages: the pair that the demo installs and the tests load. They stand
// in for the partner programmes: the NFC-e access key is computed for real; every other entry
// point answers from a script and writes every call to a journal, both in the package's folder.
//
// partner_script.json: one member per entry point name, each either one answer or an array of
// answers given to successive calls (counted in the journal; past the end the last repeats):
//   {"IntegracaoFid4All": {"result": true, "reply": [false]},
//    "CoreBancario": [{"result": true, "reply": [true]}, {"result": false}],
//    "FidelidadeOnline": {"error": "connection refused"}}
// An answer's "result" (default true) is the returned Boolean; "reply", when present, replaces the
// reply variable; "error" makes the call fail with that message; "raw_reply" is handed back as
// the reply text as it stands, valid JSON or not (to try the module's defences). Without a script,
// or without a member for the entry point, a call returns true and sets element 0 of an array
// reply to true.
//
// partner_journal.jsonl: one JSON object per call, appended before the call is answered:
//   {"package": "Nax00002", "entry": "IntegracaoFid4All", "args": [...], "reply": ...}
// with "args" and "reply" exactly as the module sent them.
//
// These packages link only the C and C++ standard libraries and nlohmann-json: a partner package
// must never depend on the module that loads it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "zel/partner.h"

namespace zel_reference {

inline constexpr const char* kScriptFile = "partner_script.json";
inline constexpr const char* kJournalFile = "partner_journal.jsonl";

// What an entry point's body gives back: the Boolean and, when it changed, the reply text.
struct Answer {
  bool result = true;
  bool has_reply = false;
  std::string reply_text;
};

// An entry point's body. Throwing std::exception makes the call fail with its message.
using Body = Answer (*)(const char* entry, const nlohmann::json& args, const nlohmann::json& reply);

// Runs one call across the C boundary: parses the texts, journals the call, runs the body and
// turns its answer or its exception into the ABI's result. Never lets an exception escape.
int run_entry(const char* package, const char* entry, Body body, const char* args,
              const char* reply, char** reply_out, char** error_out);

// The answer of the script for this call (or the default answer).
Answer scripted_answer(const char* entry, const nlohmann::json& args, const nlohmann::json& reply);

}  // namespace zel_reference

// Defines an exported entry point `name` of `package` answered by `body`.
#define ZEL_REFERENCE_ENTRY(package, name, body)                                                \
  extern "C" ZEL_PARTNER_EXPORT int name(const char* args, const char* reply, char** reply_out, \
                                         char** error_out) {                                    \
    return zel_reference::run_entry(package, #name, body, args, reply, reply_out, error_out);   \
  }
