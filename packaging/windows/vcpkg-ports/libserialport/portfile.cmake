# libserialport is not in the vcpkg registry. Upstream builds it on Windows with its Visual Studio
# project (serialport.c, timing.c, windows.c, linked with setupapi); CMakeLists.txt here does the
# same as a DLL, with the pkg-config file that tesseladmin's build looks for.
vcpkg_from_git(
    OUT_SOURCE_PATH SOURCE_PATH
    URL https://github.com/sigrokproject/libserialport.git
    REF 75f468923b9805207ce62f007f85c13444df314b
)
file(COPY "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt" "${CMAKE_CURRENT_LIST_DIR}/libserialport.pc.in"
     DESTINATION "${SOURCE_PATH}")

vcpkg_cmake_configure(SOURCE_PATH "${SOURCE_PATH}")
vcpkg_cmake_install()
vcpkg_copy_pdbs()
vcpkg_fixup_pkgconfig()

file(REMOVE_RECURSE "${CURRENT_PACKAGES_DIR}/debug/include")
vcpkg_install_copyright(FILE_LIST "${SOURCE_PATH}/COPYING")
