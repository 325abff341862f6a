# Debian packages the library calls. Each is added here when the first code needing it lands;
# scripts/setup.sh installs all of them from the start.

# Intel decimal floating point: the variant with values passed by value and explicit rounding-mode
# and status-flag arguments, linked statically and kept out of the shared library's exports.
find_path(ZT_BID_INCLUDE_DIR bid_functions.h REQUIRED)
find_library(ZT_BID_LIBRARY NAMES libbidgcc000.a REQUIRED)
target_include_directories(ztbert_objects SYSTEM PRIVATE ${ZT_BID_INCLUDE_DIR})
target_link_libraries(ztbert_objects PUBLIC ${ZT_BID_LIBRARY} "-Wl,--exclude-libs,libbidgcc000.a")
# The clock calculators decide on exact double products: never fuse a multiply into an add.
target_compile_options(ztbert_objects PRIVATE -ffp-contract=off)

# easylogging++: compiled into the library in its thread-safe configuration. No default log file
# (output goes where the installation's configuration file says), and no signal handlers: the
# host owns those. The same definitions reach every user of the header.
find_path(ZT_ELPP_INCLUDE_DIR easylogging++.h REQUIRED)
set(ZT_ELPP_SOURCE ${ZT_ELPP_INCLUDE_DIR}/easylogging++.cc)
target_sources(ztbert_objects PRIVATE ${ZT_ELPP_SOURCE})
set_source_files_properties(${ZT_ELPP_SOURCE} PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(ztbert_objects SYSTEM PUBLIC ${ZT_ELPP_INCLUDE_DIR})
target_compile_definitions(ztbert_objects PUBLIC
  ELPP_THREAD_SAFE
  ELPP_NO_DEFAULT_LOG_FILE
  ELPP_DISABLE_DEFAULT_CRASH_HANDLING
  ELPP_NO_CHECK_MACROS)

# tinyxml2: the XML configuration-file reader.
find_path(ZT_TINYXML2_INCLUDE_DIR tinyxml2.h REQUIRED)
find_library(ZT_TINYXML2_LIBRARY NAMES tinyxml2 REQUIRED)
target_include_directories(ztbert_objects SYSTEM PRIVATE ${ZT_TINYXML2_INCLUDE_DIR})
target_link_libraries(ztbert_objects PUBLIC ${ZT_TINYXML2_LIBRARY})

# FFTW 3 in single precision: the forward transforms of the channel emulation.
find_path(ZT_FFTW3_INCLUDE_DIR fftw3.h REQUIRED)
find_library(ZT_FFTW3F_LIBRARY NAMES fftw3f REQUIRED)
target_include_directories(ztbert_objects SYSTEM PRIVATE ${ZT_FFTW3_INCLUDE_DIR})
target_link_libraries(ztbert_objects PUBLIC ${ZT_FFTW3F_LIBRARY})
