// The classroom kit packed into the program: the UI stylesheet and element runtime, the icon
// font with its stylesheet, and the classroom app SDK. The two "edu" templates copy them.
#pragma once

#include <string_view>

namespace tavelund::templates {

// Texts of the kit files. A file the build could not pack (empty or missing at build time)
// reads as its one-line load-error comment instead, so a project still gets a valid file.
std::string_view ClassroomUiCss();  // else "/* @oskaro/classroom-ui css load error */\n"
std::string_view ClassroomUiJs();   // else "// @oskaro/classroom-ui js load error\n"
std::string_view UiconsCss();       // else "/* @oskaro/classroom-ui icon css load error */\n"
std::string_view AppSdkJs();        // else "// @oskaro/app-sdk load error\n"

// Bytes of the icon web font; empty when the build had none.
std::string_view UiconsFont();

}  // namespace tavelund::templates
