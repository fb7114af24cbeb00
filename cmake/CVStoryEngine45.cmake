# libCVStoryEngine45.so: the core library. It carries its own copy of the common library and the audio
# conversion, hidden from its users, so its log level, indentation and log file are its own.
add_library(CVStoryEngine45 SHARED)
target_include_directories(CVStoryEngine45 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(CVStoryEngine45 PUBLIC quensor_platform Qt6::Widgets Qt6::Sql PRIVATE quensor_common)
target_link_libraries(CVStoryEngine45 PUBLIC quensor_playout PRIVATE quensor_audio)
target_link_options(CVStoryEngine45 PRIVATE "LINKER:--exclude-libs,libquensor_common.a:libquensor_audio.a")
# The image controls draw metafiles through SVG: libwmf and libemf2svg convert, Qt SVG renders.
# libwmf draws its text with the URW base fonts (fonts-urw-base35) and refuses to start without them.
find_package(Qt6 REQUIRED COMPONENTS Svg)
pkg_check_modules(LIBWMF REQUIRED IMPORTED_TARGET libwmf)
find_library(EMF2SVG_LIBRARY emf2svg REQUIRED)
target_link_libraries(CVStoryEngine45 PRIVATE Qt6::Svg PkgConfig::LIBWMF ${EMF2SVG_LIBRARY})
quensor_unity_build(CVStoryEngine45)
