# tavelund_pack_files: packs files into the program as a C++ table of path -> bytes.
#
#   tavelund_pack_files(
#     TARGET    tavelund_some_files          # static library to create
#     NAMESPACE tavelund::some::packed       # namespace of the generated functions
#     BASE_DIR  ${CMAKE_CURRENT_SOURCE_DIR}/files   # table keys are paths relative to this
#     FILES     index.html css/site.css ...  # relative to BASE_DIR, or absolute below it
#     [OPTIONAL_FILES generated/font.woff2 ...])  # may be missing: packed as empty, with a warning
#
# Link the target and include "packed/<TARGET>.h", which declares in NAMESPACE:
#
#   struct PackedFile { std::string_view path; std::string_view bytes; };
#   std::span<const PackedFile> Files();                        // in the order given
#   std::optional<std::string_view> Find(std::string_view path);  // nullopt when not packed
#
# Keys use "/" on every host. The bytes live in read-only data for the life of the program and
# carry a terminating NUL beyond their size. A file is regenerated whenever one of the packed
# files changes; an optional file that appears later is picked up at the next configure.
include_guard(GLOBAL)

# Rewriting an unchanged file would make every build regenerate and recompile the table.
function(_tavelund_write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

function(tavelund_pack_files)
  cmake_parse_arguments(ARG "" "TARGET;NAMESPACE;BASE_DIR" "FILES;OPTIONAL_FILES" ${ARGN})
  foreach(required TARGET NAMESPACE BASE_DIR)
    if(NOT ARG_${required})
      message(FATAL_ERROR "tavelund_pack_files: ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_FILES AND NOT ARG_OPTIONAL_FILES)
    message(FATAL_ERROR "tavelund_pack_files(${ARG_TARGET}): no FILES given")
  endif()

  # Resolved here, not at include time: the include guard makes the file's own scope unreliable.
  set(generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PackFilesGenerate.cmake")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_packed")
  set(header "${out_dir}/packed/${ARG_TARGET}.h")
  set(source "${out_dir}/${ARG_TARGET}.cpp")
  set(manifest "${out_dir}/manifest.txt")

  set(manifest_text "")
  set(depends "${generator}")
  foreach(kind FILES OPTIONAL_FILES)
    foreach(file IN LISTS ARG_${kind})
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${ARG_BASE_DIR}" NORMALIZE OUTPUT_VARIABLE abs)
      cmake_path(RELATIVE_PATH abs BASE_DIRECTORY "${ARG_BASE_DIR}" OUTPUT_VARIABLE key)
      if(key MATCHES "^\\.\\./|^\\.\\.$" OR IS_ABSOLUTE "${key}")
        message(FATAL_ERROR "tavelund_pack_files(${ARG_TARGET}): ${file} is outside ${ARG_BASE_DIR}")
      endif()
      if(EXISTS "${abs}")
        list(APPEND depends "${abs}")
      elseif(kind STREQUAL "FILES")
        message(FATAL_ERROR "tavelund_pack_files(${ARG_TARGET}): missing file ${abs}")
      else()
        message(WARNING "tavelund_pack_files(${ARG_TARGET}): ${abs} is missing and is packed empty")
      endif()
      string(APPEND manifest_text "${key}|${abs}\n")
    endforeach()
  endforeach()
  _tavelund_write_if_changed("${manifest}" "${manifest_text}")

  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND "${CMAKE_COMMAND}"
            "-DMANIFEST=${manifest}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DNAME=${ARG_TARGET}"
            "-DHEADER=${header}" "-DSOURCE=${source}"
            -P "${generator}"
    DEPENDS ${depends} "${manifest}"
    COMMENT "Packing files into ${ARG_TARGET}"
    VERBATIM)

  add_library(${ARG_TARGET} STATIC "${source}" "${header}")
  target_include_directories(${ARG_TARGET} PUBLIC "${out_dir}")
  target_compile_features(${ARG_TARGET} PUBLIC cxx_std_20)
endfunction()
