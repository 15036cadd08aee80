# Cross-compiling for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu, the libraries from Debian's arm64
# packages (dpkg --add-architecture arm64), and the tests run under qemu-user. With PARVELIN_CORE_ONLY: the framework
# is not cross-built.

set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 packages' pkg-config files, and none of this machine's own.
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set (ENV{PKG_CONFIG_SYSROOT_DIR} "")

set (CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the tests through the emulator; the loader and the C++ runtime come from the cross compiler's tree.
set (CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
