# The public key the updater trusts, and the guard against shipping a build
# that trusts the development key kept in keys/ (whose private half
# everyone has: such a build installs anything anyone signs).
#
# Sets LEXORIN_UPDATE_PUBLIC_KEY (the PEM file), LEXORIN_UPDATE_PUBLIC_KEY_PEM
# (its text) and LEXORIN_UPDATE_KEY_IS_DEVELOPMENT (ON or OFF). With the
# development key, configure warns; a Release (or MinSizeRel) build and the
# install step (which packaging runs too) refuse it unless
# LEXORIN_ALLOW_DEVELOPMENT_KEY is ON.
cmake_path(SET LEXORIN_DEVELOPMENT_PUBLIC_KEY NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../keys/development-only-signing.pub)
set(LEXORIN_UPDATE_PUBLIC_KEY ${LEXORIN_DEVELOPMENT_PUBLIC_KEY} CACHE FILEPATH
  "Ed25519 public key (PEM) that update packages must be signed with")
option(LEXORIN_ALLOW_DEVELOPMENT_KEY
  "Let a release build or an install trust the development key (for trials only)" OFF)

# The key's base64 body without the armour lines and blanks, so the same
# key in another layout still compares equal.
function(lexorin_pem_body file out)
  file(READ "${file}" text)
  string(REGEX REPLACE "-----[A-Z ]+-----" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${LEXORIN_UPDATE_PUBLIC_KEY} LEXORIN_UPDATE_PUBLIC_KEY_PEM)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LEXORIN_UPDATE_PUBLIC_KEY})
lexorin_pem_body(${LEXORIN_UPDATE_PUBLIC_KEY} _lexorin_key)
lexorin_pem_body(${LEXORIN_DEVELOPMENT_PUBLIC_KEY} _lexorin_dev_key)
if(_lexorin_key STREQUAL _lexorin_dev_key)
  set(LEXORIN_UPDATE_KEY_IS_DEVELOPMENT ON)
else()
  set(LEXORIN_UPDATE_KEY_IS_DEVELOPMENT OFF)
endif()

if(LEXORIN_UPDATE_KEY_IS_DEVELOPMENT)
  set(_lexorin_why
    "The updater of this build trusts the DEVELOPMENT key (${LEXORIN_UPDATE_PUBLIC_KEY}).\n"
    "Its private key is in the source tree: anyone can sign an update that this\n"
    "build installs and runs. Never ship it. Build with your own key:\n"
    "  -DLEXORIN_UPDATE_PUBLIC_KEY=<your key>.pub -DLEXORIN_UPDATE_SIGNING_KEY=<your key>.key\n"
    "(see the README, \"Signing releases\").")
  string(CONCAT _lexorin_why ${_lexorin_why})
  message(WARNING "\n******** DEVELOPMENT UPDATE KEY ********\n${_lexorin_why}\n****************************************")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _lexorin_type)
  if(_lexorin_type MATCHES "^(RELEASE|MINSIZEREL)$" AND NOT LEXORIN_ALLOW_DEVELOPMENT_KEY)
    message(FATAL_ERROR "A ${CMAKE_BUILD_TYPE} build refuses the development update key.\n${_lexorin_why}\n"
      "For a trial build only: -DLEXORIN_ALLOW_DEVELOPMENT_KEY=ON")
  endif()
  # The install step (and packaging, which runs it) checks again, before
  # any file is put in place. Its switch may also be given to the install
  # script itself: cmake -DLEXORIN_ALLOW_DEVELOPMENT_KEY=ON -P cmake_install.cmake
  string(REPLACE "\"" "\\\"" _lexorin_why_quoted "${_lexorin_why}")
  install(CODE "
    if(NOT DEFINED LEXORIN_ALLOW_DEVELOPMENT_KEY)
      set(LEXORIN_ALLOW_DEVELOPMENT_KEY ${LEXORIN_ALLOW_DEVELOPMENT_KEY})
    endif()
    if(NOT LEXORIN_ALLOW_DEVELOPMENT_KEY)
      message(FATAL_ERROR \"Installing refuses the development update key.\\n${_lexorin_why_quoted}\\nFor a trial install only: configure with -DLEXORIN_ALLOW_DEVELOPMENT_KEY=ON\")
    endif()")
endif()
