# Installation layout and the Debian package:
#   cmake --build BUILD --target package   ->   BUILD/beastfeed_<version>_<arch>.deb
# Files outside the install prefix (/etc, /lib/systemd) are installed where a
# Debian system keeps them; the binary goes to <prefix>/bin (/usr/bin in the package).

set(pkg_dir ${CMAKE_CURRENT_LIST_DIR})
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Man pages and the changelog carry the build's version and are shipped
# compressed, as Debian keeps them.
set(VERSION ${PROJECT_VERSION})
set(compressed_docs)
function(beast_compressed_doc source output)
  configure_file(${source} ${pkg_out}/${output} @ONLY)
  add_custom_command(OUTPUT ${pkg_out}/${output}.gz
    COMMAND gzip -9 -n -f -k ${pkg_out}/${output}
    DEPENDS ${pkg_out}/${output}
    VERBATIM)
  set(compressed_docs ${compressed_docs} ${pkg_out}/${output}.gz PARENT_SCOPE)
endfunction()
beast_compressed_doc(${PROJECT_SOURCE_DIR}/man/beastfeed.1 beastfeed.1)
beast_compressed_doc(${PROJECT_SOURCE_DIR}/man/beast.cfg.5 beast.cfg.5)
beast_compressed_doc(${pkg_dir}/debian/changelog.in changelog)
add_custom_target(beastfeed_docs ALL DEPENDS ${compressed_docs})

set(doc_dir share/doc/beastfeed)
install(TARGETS beastfeed RUNTIME DESTINATION bin)
install(FILES ${pkg_out}/beastfeed.1.gz DESTINATION share/man/man1)
install(FILES ${pkg_out}/beast.cfg.5.gz DESTINATION share/man/man5)
install(FILES ${pkg_out}/changelog.gz ${pkg_dir}/debian/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${doc_dir})
install(FILES ${pkg_dir}/60-beastfeed.rules ${PROJECT_SOURCE_DIR}/beast.cfg.example
        DESTINATION ${doc_dir}/examples)
install(FILES ${pkg_dir}/debian/lintian-overrides DESTINATION share/lintian/overrides
        RENAME beastfeed)
# May hold the upload password: root and the group beastfeed (set when installed).
install(FILES ${pkg_dir}/beast.cfg DESTINATION /etc/beastfeed
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
install(FILES ${pkg_dir}/beastfeed.logrotate DESTINATION /etc/logrotate.d RENAME beastfeed)
install(FILES ${pkg_dir}/beastfeed@.service DESTINATION /lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beastfeed)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "beastfeed maintainers <maintainers@beastfeed.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Mode S / ADS-B decoder and feeder for Beast type receivers
beastfeed reads the AVR text lines a Mode-S Beast type receiver sends on a
serial line, checks and repairs the Mode S parity, decodes altitude, identity,
all-call and extended squitter replies and keeps a table of the aircraft
heard. It serves SBS-1 (BaseStation) lines to TCP clients, relays frames by
UDP, writes a frame log and uploads snapshots to a tracking service.
.
The package runs it as the systemd service beastfeed@DEVICE under its own
user; nothing starts before the owner has set the receiver's position and
line speed in /etc/beastfeed/beast.cfg.")
# The linked libraries come from dpkg-shlibdeps; adduser makes the system user;
# libmicrohttpd12 serves the web page, which the packaged configuration turns on
# (the binary opens it at run time, so dpkg-shlibdeps cannot see it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libmicrohttpd12")
# libjs-leaflet draws the web page's map; the page works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "logrotate, libjs-leaflet")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${pkg_dir}/debian/conffiles ${pkg_dir}/debian/postinst
  ${pkg_dir}/debian/prerm ${pkg_dir}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
