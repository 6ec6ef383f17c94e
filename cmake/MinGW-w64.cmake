# Cross-building the Windows programs on Debian with MinGW-w64 (GCC, posix
# threads, so that std::thread and std::mutex exist):
#   cmake -S . -B build-windows --toolchain cmake/MinGW-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RIMTEXT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RIMTEXT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIMTEXT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RIMTEXT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RIMTEXT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and programs run under Wine from ctest.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
