# Installation: `cmake --install` lays out the library for hosts and for a store's server.
#
#   bin/zel                                  the command (and the network host, `zel serve`)
#   lib/libzel90000.so.<version>             the library hosts load, SONAME libzel90000.so.<major>
#   include/zel/                             zel.h (C), zel.hpp (C++), partner.h (partner packages)
#   lib/cmake/zel/, lib/pkgconfig/zel.pc     find_package(zel) and pkg-config
#   lib/zel/partners/                        the reference partner packages
#   share/zel/schema/                        the schema and demo scripts (zel init has them built in)
#   share/doc/zel/README.md
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEL_VERSION 1.0.0)
set(ZEL_SOVERSION 1)
set_target_properties(zel90000 PROPERTIES VERSION ${ZEL_VERSION} SOVERSION ${ZEL_SOVERSION}
                                          EXPORT_NAME zel)
# What a host compiles against: the public headers only, and nlohmann-json for the C++ interface.
target_include_directories(zel90000 INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(zel90000 INTERFACE nlohmann_json::nlohmann_json)
# The installed command finds the library's partner packages in their own folder unless told.
set_target_properties(zel PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS zel90000 EXPORT zelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS zel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/include/zel/zel.h ${CMAKE_SOURCE_DIR}/include/zel/zel.hpp
              ${CMAKE_SOURCE_DIR}/include/zel/partner.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zel COMPONENT dev)
install(TARGETS Nax00001 Nax00002
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zel/partners COMPONENT runtime)
file(GLOB ZEL_INSTALLED_SCHEMA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/db/schema/*.sql)
install(FILES ${ZEL_INSTALLED_SCHEMA} DESTINATION ${CMAKE_INSTALL_DATADIR}/zel/schema
        COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

install(EXPORT zelTargets NAMESPACE zel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zel
        COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/packaging/zelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/packaging/zelConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zel)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/zelConfigVersion.cmake
                                 VERSION ${ZEL_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zelConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/zelConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zel COMPONENT dev)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zel.pc.in ${CMAKE_BINARY_DIR}/packaging/zel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)

# The Debian package: everything above, with the service unit of the network host (disabled until
# an administrator enables it), its environment file under /etc and the `zel` system user.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zel.service
        DESTINATION lib/systemd/system COMPONENT service EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zel.env
        DESTINATION /etc/zel RENAME zel.env COMPONENT service EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zel90000)
set(CPACK_PACKAGE_VERSION ${ZEL_VERSION})
set(CPACK_PACKAGE_CONTACT "zel90000 maintainers <maintainers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Point-of-sale back-office service library: sale recording, tables, taxes, partners")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Runtime dependencies are read off the installed binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nlohmann-json3-dev, postgresql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
                                       ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
                                       ${CMAKE_SOURCE_DIR}/packaging/debian/postrm
                                       ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};runtime;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};dev;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};service;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
