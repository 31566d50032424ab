# Turns the schema scripts (src/db/schema/*.sql) into one C++ source holding their texts.
# Input: FILES (list of .sql paths, may be empty), OUT (the .cpp to write).
set(body "")
foreach(f IN LISTS FILES)
  file(READ ${f} text)
  get_filename_component(name ${f} NAME)
  string(APPEND body "  {\"${name}\", R\"zelsql(${text})zelsql\"},\n")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from src/db/schema/*.sql; do not edit.\n#include <string_view>\n#include <utility>\n#include <vector>\n\nnamespace zel::db {\nconst std::vector<std::pair<std::string_view, std::string_view>>& embedded_schema_files() {\n  static const std::vector<std::pair<std::string_view, std::string_view>> files = {\n${body}  };\n  return files;\n}\n}  // namespace zel::db\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
