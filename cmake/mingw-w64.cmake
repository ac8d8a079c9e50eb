# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the core and quarvel-cli for 64-bit Windows with Debian's
# mingw-w64 (the POSIX-threads flavour, which has std::thread and
# std::mutex). Programs run here under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# The Qt for Windows the window is built with (tools/windows-qt.sh), found
# like the compiler's own libraries.
if(QUARVEL_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUARVEL_QT_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${QUARVEL_QT_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One self-contained .exe: no compiler runtime or zlib DLL to ship beside it.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Wine names Unix files through the locale's character set: UTF-8, so that
# names in any script reach the programs whole.
set(CMAKE_CROSSCOMPILING_EMULATOR env LC_ALL=C.UTF-8 wine)
