# The Debian package: `cpack` in a build folder configured with
# CMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does that).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME netsonde)
set(CPACK_PACKAGE_VENDOR "The Netsonde developers")
set(CPACK_PACKAGE_CONTACT "Netsonde <netsonde@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network diagnostic tool: name lookup, finger, ping, trace route")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Netsonde <netsonde@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded when first needed, so the dependency scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libidn2-0)
# postinst calls setcap; without it the package still installs and says why
# Ping and Trace stay closed, as iputils-ping does.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libcap2-bin)
# CPack puts the summary first and indents these lines.
set(CPACK_PACKAGE_DESCRIPTION "Netsonde shows in one window what the sockets layer reports, looks up host
names and addresses, lists the services registered for ports 1 to 1000,
sends finger queries, pings hosts and traces the route to them.

Ping and Trace work without root through a small helper that holds only
the capability cap_net_raw.")

set(NETSONDE_PACKAGED_HELPER ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/netsonde-icmp-helper)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postinst.in packaging/postinst @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
