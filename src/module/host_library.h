#pragma once

#include <exception>
#include <string>

#include "db/connection.h"

namespace zel {

// The host library services the module relies on (connection string, session, error texts).

// The connection URL for a system code: ZEL_DATABASE for the empty code, ZEL_DATABASE_212 for
// "212" (falling back to ZEL_DATABASE), else the SQLite file dados/zel.db under DsDirCad.
std::string _GetStringConexZel(const std::string& system_code);
// The system code for an executable file name: "212" for PDQ.EXE and KWS.EXE in any case.
std::string system_code_for_executable(const std::string& file_name);
// The running program's file name (the last part of /proc/self/exe).
std::string executable_file_name();

void TryConnect(class TrdmFuncoesGeral& module);
void SetADODBSession(db::Connection& connection);

// The message text an operation hands back and logs for a caught exception.
std::string ADOExceptionMessage(const std::exception& e, db::Connection* connection,
                                const std::string& text = "");

}  // namespace zel
