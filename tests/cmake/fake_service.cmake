# The tests' fake web services serve HTTPS with cpp-httplib (Debian ships it as a compiled
# library, built with OpenSSL), so the tests link it and OpenSSL.
find_package(OpenSSL REQUIRED)
find_library(ZEL_CPP_HTTPLIB NAMES cpp-httplib REQUIRED)
target_link_libraries(zel_tests PRIVATE ${ZEL_CPP_HTTPLIB} OpenSSL::SSL OpenSSL::Crypto)
