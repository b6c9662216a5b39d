# The pinned libdeflate of the strong and max efforts, built from its source
# into the build tree and linked statically, so that every build writes the
# same bytes. scripts/deps.sh fetches the source; nothing falls back to the
# system's own libdeflate.
set(TINDREL_LIBDEFLATE_VERSION 1.23)
set(TINDREL_LIBDEFLATE_SHA256 1ab18349b9fb0ce8a0ca4116bded725be7dcbfa709e19f6f983d99df1fb8b25f)
set(TINDREL_LIBDEFLATE_TARBALL
    "${CMAKE_SOURCE_DIR}/.cache/deps/libdeflate_${TINDREL_LIBDEFLATE_VERSION}.orig.tar.gz"
    CACHE FILEPATH "Source tarball of the pinned libdeflate")

set(_tarball "${TINDREL_LIBDEFLATE_TARBALL}")
string(CONCAT _fetch_hint
       "Run scripts/deps.sh, which fetches it from Debian 13's source archive, or name a copy "
       "with -DTINDREL_LIBDEFLATE_TARBALL=FILE.")
if(NOT EXISTS "${_tarball}")
  message(FATAL_ERROR "The source of libdeflate ${TINDREL_LIBDEFLATE_VERSION} is missing: "
                      "${_tarball} does not exist. ${_fetch_hint}")
endif()
file(SHA256 "${_tarball}" _sha256)
if(NOT _sha256 STREQUAL TINDREL_LIBDEFLATE_SHA256)
  message(FATAL_ERROR "The source of libdeflate ${TINDREL_LIBDEFLATE_VERSION} is not the pinned "
                      "one: ${_tarball} has SHA-256 ${_sha256}, not "
                      "${TINDREL_LIBDEFLATE_SHA256}. ${_fetch_hint}")
endif()

set(_source "${CMAKE_BINARY_DIR}/_deps/libdeflate-${TINDREL_LIBDEFLATE_VERSION}")
if(NOT EXISTS "${_source}/libdeflate.h")
  file(REMOVE_RECURSE "${_source}")
  file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${CMAKE_BINARY_DIR}/_deps")
endif()

# Compression and the zlib format are all the efforts use. Built at -O2
# whatever the build type: the strongest levels are slow unoptimised, and the
# bytes they write do not depend on it.
add_library(tindrel_libdeflate STATIC
  "${_source}/lib/utils.c"
  "${_source}/lib/arm/cpu_features.c"
  "${_source}/lib/x86/cpu_features.c"
  "${_source}/lib/deflate_compress.c"
  "${_source}/lib/adler32.c"
  "${_source}/lib/zlib_compress.c"
)
target_include_directories(tindrel_libdeflate SYSTEM PUBLIC "${_source}")
target_compile_options(tindrel_libdeflate PRIVATE -O2)
set_target_properties(tindrel_libdeflate PROPERTIES POSITION_INDEPENDENT_CODE ON)
