# Install rules and the Debian package.
#
#   cmake --install build --prefix /opt/vorlint   any distribution, any prefix
#   make package                                  build/vorlint_<version>_<arch>.deb
#
# The package declares what the app needs at run time: the libraries it links
# (found by dpkg-shlibdeps) and the programs, GStreamer plugins and fonts it
# only starts or loads (named below).
include(GNUInstallDirs)

set(VORLINT_APP_ID "se.vorlint.Vorlint")

if(TARGET vorlint)
  install(TARGETS vorlint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/${VORLINT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres (GNOME Software, KDE Discover) show about the app.
install(FILES ${PROJECT_SOURCE_DIR}/data/${VORLINT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The font aliases that map the page's six typefaces to installed families.
# They go where fontconfig packages put theirs (conf.avail) and are switched on
# with a link in conf.d, as Debian's own font packages do.
file(GLOB VORLINT_FONT_CONFS ${PROJECT_SOURCE_DIR}/fonts/*.conf)
if(VORLINT_FONT_CONFS)
  install(FILES ${VORLINT_FONT_CONFS} DESTINATION ${CMAKE_INSTALL_DATADIR}/fontconfig/conf.avail)
  foreach(conf IN LISTS VORLINT_FONT_CONFS)
    get_filename_component(conf_name ${conf} NAME)
    # Evaluated at install time, so that the link is right for the prefix the
    # install (or CPack) actually uses: /usr puts it under /etc, any other
    # prefix under <prefix>/etc.
    install(CODE "
      if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        set(_confd \"/etc/fonts/conf.d\")
      else()
        set(_confd \"\${CMAKE_INSTALL_PREFIX}/etc/fonts/conf.d\")
      endif()
      set(_avail \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/fontconfig/conf.avail/${conf_name}\")
      file(RELATIVE_PATH _target \"\${_confd}\" \"\${_avail}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${_confd}\")
      message(STATUS \"Installing: \$ENV{DESTDIR}\${_confd}/${conf_name} -> \${_target}\")
      file(CREATE_LINK \"\${_target}\" \"\$ENV{DESTDIR}\${_confd}/${conf_name}\" SYMBOLIC)
    ")
  endforeach()
endif()

set(CPACK_PACKAGE_NAME "vorlint")
set(CPACK_PACKAGE_VENDOR "vorlint")
set(CPACK_PACKAGE_CONTACT "vorlint <hej@vorlint.se>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Burn SubRip subtitles into a video")
set(CPACK_PACKAGE_DESCRIPTION
    "Drop a video and an .srt file on the window, style the subtitles with a live preview and export an H.264 MP4 or a ProRes MOV with the subtitles burnt in, next to the source.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vorlint.se")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the app starts or loads without linking it: the media tools, fontconfig's
# fc-list, the GStreamer plugins that play the preview in the web view (MP4
# demuxer, H.264 decoder, GL sink) and the fonts behind the six typefaces. The
# font packages are the ones the project installs for itself, so the two lists
# cannot drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/debian-packages.txt VORLINT_FONT_PACKAGES REGEX "^fonts-")
set(VORLINT_RUNTIME_DEPENDS
    ffmpeg
    fontconfig
    gstreamer1.0-plugins-good
    gstreamer1.0-libav
    gstreamer1.0-gl
    ${VORLINT_FONT_PACKAGES})
list(JOIN VORLINT_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
