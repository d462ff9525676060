# cmake -DINPUT=script.js -DOUTPUT=file.cpp -P embed_script.cmake
# Writes the definition of tavelund::platform::gtk::BridgeScript() holding INPUT's text.
file(READ "${INPUT}" script)
set(delimiter "TAVELUND_SCRIPT")
string(FIND "${script}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.part" "// Generated from ${INPUT}; do not edit.
#include \"platform/gtk/bridge_script.h\"

namespace tavelund::platform::gtk {

std::string_view BridgeScript() {
  static constexpr std::string_view kScript = R\"${delimiter}(${script})${delimiter}\";
  return kScript;
}

}  // namespace tavelund::platform::gtk
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
