# A C program that loads libzel90000 through include/zel/zel.h; tests/api/c_abi_test.cpp runs it.
add_executable(zel_c_abi_probe ${CMAKE_CURRENT_SOURCE_DIR}/api/c_abi_probe.c)
set_target_properties(zel_c_abi_probe PROPERTIES C_STANDARD 11 RUNTIME_OUTPUT_DIRECTORY
                                                 ${CMAKE_BINARY_DIR}/tests)
target_include_directories(zel_c_abi_probe PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(zel_c_abi_probe PRIVATE zel90000 Threads::Threads)
add_dependencies(zel_tests zel_c_abi_probe)
