# Writes the header that names the game program to carry: cmake -DPAYLOAD=<file> -DOUT=<header> -P this.
# Written on every run so whatever includes it is rebuilt with the new program.
if(NOT EXISTS "${PAYLOAD}")
  message(FATAL_ERROR "no game program at ${PAYLOAD}")
endif()
file(WRITE "${OUT}" "// Written by the build.\n#pragma once\n#define TRELK_PATCH_PAYLOAD_FILE \"${PAYLOAD}\"\n")
