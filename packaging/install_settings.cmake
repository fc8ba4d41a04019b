# Part of the install script: puts the operator's files, the calibration table and conf.ini, into
# a settings folder and links them into the program folder, where the program reads them.
# Expects KESTRIN_SETTINGS_FILES (the files to install) and KESTRIN_PROGRAM_DIR (relative to the
# prefix).
#
# Under the prefix /usr, as in the Debian package, the settings folder is /etc/kestrin-decoder:
# there dpkg treats them as conffiles and keeps an operator's edits on upgrade and reinstall. Under
# any other prefix it is PREFIX/etc/kestrin-decoder, so an installation stays inside its prefix.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
    set(settings_dir /etc/kestrin-decoder)
    set(link_dir /etc/kestrin-decoder)  # from /usr to /etc a link is absolute
else()
    set(settings_dir "${CMAKE_INSTALL_PREFIX}/etc/kestrin-decoder")
    # Relative, so the installed folder can move.
    file(RELATIVE_PATH link_dir "${CMAKE_INSTALL_PREFIX}/${KESTRIN_PROGRAM_DIR}" "${settings_dir}")
endif()

file(INSTALL ${KESTRIN_SETTINGS_FILES} DESTINATION "${settings_dir}")
set(program_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KESTRIN_PROGRAM_DIR}")
file(MAKE_DIRECTORY "${program_dir}")
foreach(file IN LISTS KESTRIN_SETTINGS_FILES)
    get_filename_component(name "${file}" NAME)
    message(STATUS "Installing: ${program_dir}/${name} -> ${link_dir}/${name}")
    file(CREATE_LINK "${link_dir}/${name}" "${program_dir}/${name}" SYMBOLIC)
endforeach()
