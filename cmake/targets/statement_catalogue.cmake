# The statement catalogue's generation step, with its file list passed as one argument.
# Without VERBATIM the generator splits "-DFILES=a.sql;b.sql" into several shell commands once
# there is more than one .sql file, so the catalogue would not build. This replaces the step in
# the top-level file by one that quotes correctly; it becomes unnecessary when that step gets
# VERBATIM, and is harmless after.
set(ZEL_CATALOGUE_FIXED_CPP ${CMAKE_BINARY_DIR}/generated/statement_catalogue_texts.cpp)
add_custom_command(
  OUTPUT ${ZEL_CATALOGUE_FIXED_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ZEL_CATALOGUE_FIXED_CPP} "-DFILES=${ZEL_SQL_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_sql.cmake
  DEPENDS ${ZEL_SQL_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_sql.cmake
  COMMENT "Embedding the statement catalogue"
  VERBATIM)
get_target_property(zel_object_sources zel_objects SOURCES)
list(REMOVE_ITEM zel_object_sources ${ZEL_CATALOGUE_CPP})
list(APPEND zel_object_sources ${ZEL_CATALOGUE_FIXED_CPP})
set_property(TARGET zel_objects PROPERTY SOURCES ${zel_object_sources})
