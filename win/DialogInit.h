#pragma once
#include <windows.h>

// Carries out a dialog's initialisation data (the resource of the dialog's own identifier and
// type 240): the strings that go into its list and combo boxes, in their order. False when the
// data is missing or malformed, or a box refused a string.
bool RunDialogInit(HWND dialog, HINSTANCE instance, int templateId);
