#pragma once
// The application's names and titles, each defined once.

#include "ProgramVersion.h"

#include <string_view>

namespace shelltexts {

inline constexpr std::string_view kApplicationName = "TolvaneLoaderPC";
inline constexpr std::string_view kVersion = kProgramVersion;
// The settings live under this organisation and the application's name.
inline constexpr std::string_view kSettingsKey = "Local AppWizard-Generated Applications";
// The main window's caption is "<document title> - <window title>".
inline constexpr std::string_view kWindowTitle = "Tolvane DK4xx PC Loader";
inline constexpr std::string_view kTitleSeparator = " - ";
inline constexpr std::string_view kNewDocumentTitle = "Quorvane Technology";

// Menu, commands and the About box.
inline constexpr std::string_view kHelpMenu = "&Help";
inline constexpr std::string_view kAboutCommand = "&About TolvaneLoaderPC...";
inline constexpr std::string_view kOpenTitle = "Open";
inline constexpr std::string_view kCannotOpenDocument = "Cannot open the document ";

} // namespace shelltexts
