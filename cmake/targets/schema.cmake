# The schema scripts: every .sql file under src/db/schema is embedded into the library, so
# `zel init` and the tests build a database without any file beside the program. The set of
# scripts may be empty or partial; create_schema runs the ones the build found.
file(GLOB ZEL_SCHEMA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/db/schema/*.sql)
set(ZEL_SCHEMA_CPP ${CMAKE_BINARY_DIR}/generated/schema_texts.cpp)
add_custom_command(
  OUTPUT ${ZEL_SCHEMA_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ZEL_SCHEMA_CPP} "-DFILES=${ZEL_SCHEMA_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_schema.cmake
  DEPENDS ${ZEL_SCHEMA_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_schema.cmake
  COMMENT "Embedding the schema scripts"
  VERBATIM)
target_sources(zel_objects PRIVATE ${ZEL_SCHEMA_CPP})
