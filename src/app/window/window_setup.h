// How the window front end sets the window up: its options and the callbacks that connect it to
// the App.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "app/app.h"
#include "platform/web_host.h"

namespace tavelund::app {

// "타벨룬드 에디터 v0.1.96 (테스트)".
std::string WindowTitle();

// The per-user folder joined with "TavelundEditorTest" and "WebView2"; just those two components
// (a relative path) when no per-user folder is known.
std::filesystem::path WebViewDataDir();

// Where the tray icon's image file is written: "TrayIcon" beside the web view's data.
std::filesystem::path TrayIconDir();

// The ICO file packed into the program for the tray icon.
std::span<const unsigned char> PackedTrayIcon();

// Title, sizes, frameless and transparent, light theme, the data folder above, the packed
// interface and its security policy.
platform::WebHostOptions MakeWindowOptions();

// Start-up, before-close and shutdown go to `app`'s callbacks; bound calls to `app` as well.
// `app` must outlive the window.
platform::WebHostCallbacks MakeWindowCallbacks(App& app);

}  // namespace tavelund::app
