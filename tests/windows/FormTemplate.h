/*
 * Lists each control of the form as one constexpr TemplateControl row. The Units helper turns an
 * x, y, width and height into a RECT of edges. The common style values are named constants shared
 * by rows of the same kind, while the progress bar, the combo box and the Re-Set COM button give
 * their own values. The two long notes are named constants kept character for character, and
 * kFormUnits holds the size of the whole form.
 */
#pragma once
// The loader form's template as the window is built from it: its 23 controls in template order,
// which is also the tab order, with their places in dialog units, styles and extended styles.

#include "resource.h"

#include <windows.h>

#include <array>
#include <string_view>

namespace window {

// One control. An id of -1 marks the one control without an identifier, the "Serial Port" label.
struct TemplateControl {
    int id;
    // Holds the window class name as the template gives it. Views of string literals keep the
    // table constexpr.
    std::string_view className;
    std::string_view caption;
    // right and bottom are edges, not sizes; build them with Units.
    RECT units; // left, top, right, bottom
    DWORD style;
    DWORD extendedStyle;
};

// Each constant is shared by every row of one kind (push buttons, group boxes, edit fields and
// labels).
inline constexpr DWORD kPushButton = 0x50010000;
inline constexpr DWORD kGroupBox = 0x50000007;
inline constexpr DWORD kEditField = 0x50810080;
inline constexpr DWORD kLabel = 0x50020000;
// Used as the extended style of the push buttons and edit fields, except Re-Set COM.
inline constexpr DWORD kModalFrame = 0x00000001;

// Units(252, 76, 62, 19) gives { 252, 76, 314, 95 }.
constexpr RECT Units(int x, int y, int width, int height)
{
    return { x, y, x + width, y + height };
}

// The caption text is kept exactly as the form shows it, including the leading "@".
inline constexpr std::string_view kConnectNote
    = "@ To successfully connect with target, \"Connect Target\" button must "
      "be clicked before the target is powered up.";
inline constexpr std::string_view kStartNote = "@ Once \"Start Load\" button is clicked, the previous  main process "
                                               "firmware in the target is no longer there.";

// The count of 23 is part of the type. A 24th row fails to compile, and fewer rows would leave
// empty rows at the end.
inline constexpr std::array<TemplateControl, 23> kFormControls { {
    { IDC_CONNECT_TARGET, "Button", "Connect Target", Units(252, 76, 62, 19), kPushButton, kModalFrame },
    { IDC_PROGRESS, "msctls_progress32", "Progress1", Units(14, 221, 299, 16), 0x50800001, 0x00020231 },
    { IDC_CONNECTION, "Edit", "", Units(180, 77, 63, 18), kEditField, kModalFrame },
    { IDC_RECORDS, "Edit", "", Units(15, 115, 59, 17), kEditField, kModalFrame },
    { IDC_HOST_TARGET_LABEL, "Static", "Host-Target", Units(181, 66, 72, 9), kLabel, 0 },
    { IDC_RECORDS_LABEL, "Static", "Hex-Records Transmitted and Verified", Units(12, 102, 147, 8), kLabel, 0 },
    { IDC_START_LOADING, "Button", "Start Loading", Units(88, 114, 62, 18), kPushButton, kModalFrame },
    { IDC_CONNECT_NOTE, "Static", kConnectNote, Units(19, 17, 286, 17), kLabel, 0 },
    { IDC_INFORMATION_GROUP, "Button", "Important Information", Units(15, 7, 299, 52), kGroupBox, 0 },
    { IDC_START_NOTE, "Static", kStartNote, Units(19, 39, 287, 17), kLabel, 0 },
    { IDC_PERCENT, "Edit", "", Units(131, 203, 39, 17), kEditField, kModalFrame },
    { IDC_PROGRESS_GROUP, "Button", "Loading/Verifying Progress", Units(7, 191, 307, 51), kGroupBox, 0 },
    { IDC_BROWSE, "Button", "Browse ", Units(15, 145, 62, 21), kPushButton, kModalFrame },
    { IDC_HEX_FILE, "Edit", "", Units(15, 166, 299, 17), kEditField, kModalFrame },
    { IDC_LOCATION_LABEL, "Static", "Locatiton", Units(151, 156, 59, 10), kLabel, 0 },
    { IDC_VERIFY, "Button", "Verify", Units(252, 115, 62, 17), kPushButton, kModalFrame },
    { IDC_STATUS, "Edit", "", Units(180, 115, 63, 17), kEditField, kModalFrame },
    { IDC_STATUS_LABEL, "Static", "Status", Units(180, 103, 26, 8), kLabel, 0 },
    { IDC_PORT, "ComboBox", "", Units(15, 81, 58, 63), 0x50210002, 0 },
    { IDC_RESET_COM, "Button", "Re-Set COM", Units(88, 77, 62, 18), kPushButton, 0x00020001 },
    { -1, "Static", "Serial Port", Units(12, 70, 33, 8), kLabel, 0 },
    { IDC_HEX_FILE_GROUP, "Button", "HEX File", Units(7, 134, 307, 54), kGroupBox, 0 },
    { IDC_ACTIVITY, "Edit", "", Units(16, 203, 59, 16), kEditField, kModalFrame },
} };

// The form's size in dialog units.
inline constexpr SIZE kFormUnits { 321, 244 };

} // namespace window
