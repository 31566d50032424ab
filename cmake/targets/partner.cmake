# The reference partner packages Nax00001 and Nax00002, left in build/partners as
# libNax00001.so and libNax00002.so. Hosts point ZEL_PARTNER_DIR at that folder (or copy the
# files into the home folder); the tests copy them into folders of their own.
#
# They see only include/zel/partner.h and nlohmann-json: a partner package never links the
# module that loads it, and --no-undefined makes the link fail if one ever tried.
set(ZEL_PARTNER_OUTPUT_DIR ${CMAKE_BINARY_DIR}/partners)

add_library(zel_partner_reference OBJECT ${CMAKE_SOURCE_DIR}/partners/reference_package.cpp
                                         ${CMAKE_SOURCE_DIR}/partners/nfce_access_key.cpp)
target_include_directories(zel_partner_reference PUBLIC ${CMAKE_SOURCE_DIR}/include
                                                        ${CMAKE_SOURCE_DIR}/partners)
target_link_libraries(zel_partner_reference PUBLIC nlohmann_json::nlohmann_json)

foreach(package Nax00001 Nax00002)
  string(TOLOWER ${package} source)
  add_library(${package} MODULE ${CMAKE_SOURCE_DIR}/partners/${source}.cpp)
  target_link_libraries(${package} PRIVATE zel_partner_reference)
  target_link_options(${package} PRIVATE -Wl,--no-undefined)
  set_target_properties(${package} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZEL_PARTNER_OUTPUT_DIR})
endforeach()

foreach(target zel_partner_reference Nax00001 Nax00002)
  # Only the ABI is exported; without unique symbols a package really unloads when dlclosed.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                             CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endforeach()

# The tests load the packages, so building the tests builds them.
if(TARGET zel_tests)
  add_dependencies(zel_tests Nax00001 Nax00002)
endif()

# Packages of the kind a host meets in the field, for the loading tests: one exporting only part
# of the entry points, one without the ABI version, one of another ABI version. Plain C, as a
# partner may write them. Each lands in build/partners/odd/<case>/libNax00002.so.
foreach(odd PARTIAL NO_VERSION OTHER_VERSION)
  string(TOLOWER ${odd} folder)
  set(target zel_partner_odd_${folder})
  add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/tests/integrations/odd_partner_package.c)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(${target} PRIVATE ${odd})
  set_target_properties(${target} PROPERTIES
                        OUTPUT_NAME Nax00002
                        C_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${ZEL_PARTNER_OUTPUT_DIR}/odd/${folder})
  if(TARGET zel_tests)
    add_dependencies(zel_tests ${target})
  endif()
endforeach()
