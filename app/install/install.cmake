# What `cmake --install` puts under the prefix: the executable, its desktop
# entry, its icon, and the manual page made from `zorbel --help` at build time.
include(GNUInstallDirs)

set(zorbel_man ${CMAKE_CURRENT_BINARY_DIR}/zorbel.1)
add_custom_command(
  OUTPUT ${zorbel_man}
  COMMAND $<TARGET_FILE:zorbel> --help > ${CMAKE_CURRENT_BINARY_DIR}/zorbel-help.txt
  COMMAND $<TARGET_FILE:zorbel> --version > ${CMAKE_CURRENT_BINARY_DIR}/zorbel-version.txt
  COMMAND ${CMAKE_COMMAND} -DHELP=${CMAKE_CURRENT_BINARY_DIR}/zorbel-help.txt
          -DVERSION_FILE=${CMAKE_CURRENT_BINARY_DIR}/zorbel-version.txt -DOUT=${zorbel_man}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/app/install/manpage.cmake
  DEPENDS zorbel ${CMAKE_CURRENT_SOURCE_DIR}/app/install/manpage.cmake
  COMMENT "Writing the manual page from zorbel --help")
add_custom_target(zorbel_manpage ALL DEPENDS ${zorbel_man})

install(TARGETS zorbel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES app/install/zorbel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES app/install/zorbel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${zorbel_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
