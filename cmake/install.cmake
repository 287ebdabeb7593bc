# cmake --install: the programs, the shipped graphics drivers (where the
# programs look for them: PREFIX/share/station/drivers beside PREFIX/bin),
# the user guide and the documentation, man pages made from each program's --help (when
# help2man is there) and a desktop entry for the station. The fonts come
# from Debian's packages and are looked up where those install them.
include(GNUInstallDirs)

set(station_programs)
foreach(p vorda53 vorset53 voradj)
  if(TARGET ${p})
    list(APPEND station_programs ${p})
  endif()
endforeach()
install(TARGETS ${station_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB station_drivers ${CMAKE_SOURCE_DIR}/drivers/*.B[0-9])
install(FILES ${station_drivers} DESTINATION ${CMAKE_INSTALL_DATADIR}/station/drivers)

# The user guide that the "?" key shows: the station reads it from its own
# folder (drive C:), where the setup program copies it from here; this README
# with the other documentation.
file(GLOB station_guides ${CMAKE_SOURCE_DIR}/docs/VORDADOC.*)
install(FILES ${station_guides} DESTINATION ${CMAKE_INSTALL_DATADIR}/station)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/vorda53.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(vorda53_summary "amateur-radio picture station: receives SSTV, fax and weather-satellite pictures")
  set(vorset53_summary "setup program of the VORDA53 picture station")
  set(voradj_summary "interface adjustment program of the VORDA53 picture station")
  set(pages)
  foreach(p ${station_programs})
    set(page ${CMAKE_BINARY_DIR}/man/${p}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --section=1 --name=${${p}_summary}
              --output=${page} $<TARGET_FILE:${p}>
      DEPENDS ${p}
      COMMENT "man page of ${p}")
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages")
endif()
