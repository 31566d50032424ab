#pragma once

#include <stdexcept>
#include <string>

namespace zel {

// Every failure of the system is an exception carrying a message text. Operation boundaries turn
// it into the result their contract gives; nothing else inspects the text.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A value that cannot be converted to the type a caller reads it as ("'abc' is not a valid
// floating point value").
class ConversionError : public Error {
 public:
  using Error::Error;
};

// A data-set or query field read by a name the row does not have. Guarded reads of optional input
// columns catch exactly this.
class FieldNotFoundError : public Error {
 public:
  explicit FieldNotFoundError(const std::string& field) : Error("Field '" + field + "' not found") {}
};

// A failure reported by the database engine, with the engine's own message.
class DatabaseError : public Error {
 public:
  using Error::Error;
};

// A statement parameter set by a name the statement does not have.
class ParameterNotFoundError : public Error {
 public:
  explicit ParameterNotFoundError(const std::string& name)
      : Error("Parameter '" + name + "' not found") {}
};

// File and folder failures of the logs and local files.
class IoError : public Error {
 public:
  using Error::Error;
};

}  // namespace zel
