# The Debian package, built after the programs with `cpack -G DEB` in the build
# folder. Its dependencies are read from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tindrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR "The Tindrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make PNG files smaller without changing the picture")
set(CPACK_PACKAGE_DESCRIPTION [[
Tindrel gathers PNG files in a list, from its window, by dropping files
or folders on it or through a file manager's Open With, and compresses
them on every processor. Each file is encoded again at every deflate
level and replaced only when the result is smaller, so the picture
stays exactly the same; a backup of the old file can be kept.
tindrel-cli does the same in terminals and scripts.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tindrel developers <team@tindrel.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tindrel.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (file dialog, message box buttons) in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
