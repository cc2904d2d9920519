# What an install puts in place.
install(TARGETS stringa)
install(FILES man/stringa.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
