# Install rules and the Debian package (cpack -G DEB in the build directory).
include(GNUInstallDirs)

install(TARGETS analyze-repo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/analyze-repo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Completions where each shell looks by itself: bash-completion's loader, the
# vendor directory of zsh's fpath on Debian, fish's vendor directory.
install(FILES ${PROJECT_SOURCE_DIR}/completions/analyze-repo.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME analyze-repo)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_analyze-repo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/analyze-repo.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_PACKAGE_NAME analyze-repo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vyr repository maintainers")
set(CPACK_PACKAGE_CONTACT "Vyr repository maintainers <maintainers@vyr.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "analyze-repo reads the checkout of a package repository kept current by the\n"
    "vyr updater service and reports which packages already have an updater plugin,\n"
    "which have a GitHub upstream for which a plugin can be generated, and which need\n"
    "one written by hand, as a table or as JSON. With --generate it writes the missing\n"
    "Starlark plugins. It never contacts the network.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies (libre2, libstdc++, libc) come from the binary itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
