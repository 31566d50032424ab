# The network host (zel serve) is built on Debian's cpp-httplib: its pkg-config flags carry the
# features the packaged library was compiled with (OpenSSL, zlib, brotli), which the header must
# see the same way. OpenSSL serves TLS when a certificate and key are configured.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
target_link_libraries(zel_objects PUBLIC PkgConfig::CPP_HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
