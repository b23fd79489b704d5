# The card is specified with two Gill Sans files, a commercial font we cannot ship. Unless the
# source tree already holds the licensed files, freely licensed stand-ins that cover Latin and
# Arabic take their place, so the card renders the same way on every machine.
set(TESSEL_CARD_FONT_DIR "${CMAKE_SOURCE_DIR}/assets/fonts/Gill-Sans")
# Where the stand-ins come from: Debian's fonts-dejavu-core, or on Windows the ttf folder of a
# DejaVu release (README, "Building on Windows").
set(TESSEL_STAND_IN_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder holding DejaVuSans.ttf and DejaVuSans-Bold.ttf")
set(_dejavu_dir "${TESSEL_STAND_IN_FONT_DIR}")
foreach(_pair "GillSans-Bold.ttf=DejaVuSans-Bold.ttf" "GillSans-Medium.ttf=DejaVuSans.ttf")
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _target)
  list(GET _pair 1 _source)
  if(NOT EXISTS "${TESSEL_CARD_FONT_DIR}/${_target}")
    if(NOT EXISTS "${_dejavu_dir}/${_source}")
      message(FATAL_ERROR "Card font ${_target} is missing and ${_dejavu_dir}/${_source} is not there either "
                          "(Debian: fonts-dejavu-core; elsewhere set TESSEL_STAND_IN_FONT_DIR, or put the licensed "
                          "Gill Sans files in ${TESSEL_CARD_FONT_DIR})")
    endif()
    file(MAKE_DIRECTORY "${TESSEL_CARD_FONT_DIR}")
    file(COPY_FILE "${_dejavu_dir}/${_source}" "${TESSEL_CARD_FONT_DIR}/${_target}")
    message(STATUS "Card font ${_target}: using the stand-in ${_source}")
  endif()
endforeach()
