# The tests' fake web services serve HTTPS with cpp-httplib, which needs OpenSSL.
find_package(OpenSSL REQUIRED)
target_link_libraries(zel_tests PRIVATE OpenSSL::SSL OpenSSL::Crypto)
