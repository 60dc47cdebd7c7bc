# cpack -G DEB in the build directory: the Debian package vorpax.
set(CPACK_PACKAGE_NAME vorpax)
set(CPACK_PACKAGE_VENDOR "The vorpax authors")
set(CPACK_PACKAGE_CONTACT "vorpax maintainers <maintainers@users.noreply.c-seed-d1ae52b0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode arcade game: zap the drone ships of the Horde")
# The long description, after the summary; CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A one-player arcade game for a 40x25 colour text screen, keyboard and
speaker: steer your fighter up and down and zap the drone ships of the Horde
before your fuel runs out. Your best scores are kept in a high-score table.

It plays in a window of its own (vorpax-window) or in a modern terminal
(vorpax), with sound where the machine has an audio device. Games can be
recorded and replayed, and vorpax-headless runs the game from a key script
without a screen, for tests and bug reports.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window game's font, which no library names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-setup-linux)
include(CPack)
