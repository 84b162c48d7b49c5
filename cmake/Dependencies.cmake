# External libraries, all from Debian packages (tools/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)   # header defines TIXML_USE_STL
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(CEGUI REQUIRED IMPORTED_TARGET CEGUI-0-OPENGL)
pkg_check_modules(CEGUI_NULL REQUIRED IMPORTED_TARGET CEGUI-0-NULL)   # headless GUI: windows, no pixels
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)      # the GUI renderer loads GL through it
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)   # the launcher's dialog
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)  # sound tests write Ogg files
