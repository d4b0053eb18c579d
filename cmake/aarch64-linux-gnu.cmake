# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm with Debian's cross toolchain and multiarch
# arm64 libraries; tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Only the arm64 .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# -cpu max emulates branch-target identification and pointer
# authentication, and enforces BTI on libraries the dynamic linker maps, so
# a missing landing pad fails a test with SIGILL. pauth-impdef=on picks the
# faster of the emulated signing algorithms. -L / finds the multiarch
# dynamic linker and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu max,pauth-impdef=on -L /)
