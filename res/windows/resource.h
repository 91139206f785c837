// The identifiers of the window's resources (TolvaneLoaderPC.rc) and of the controls and commands
// the window's code addresses. Read by windres and by the C++ code alike: #define only.
#pragma once

// Dialog templates: the About box, the loader form, and the bench below the form.
#define IDD_ABOUTBOX 100
#define IDD_TOLVANELOADERPC_FORM 101
#define IDD_BENCH 102

// The main frame's menu, accelerators, icon and document string share one identifier; the
// document's icon has its own.
#define IDR_MAINFRAME 128
#define IDR_TOLVANTYPE 129

// The form's controls, in the numbers of its template.
#define IDC_CONNECT_TARGET 1000
#define IDC_PROGRESS 1001
#define IDC_CONNECTION 1002
#define IDC_RECORDS 1003
#define IDC_HOST_TARGET_LABEL 1004
#define IDC_RECORDS_LABEL 1005
#define IDC_START_LOADING 1006
#define IDC_CONNECT_NOTE 1007
#define IDC_INFORMATION_GROUP 1008
#define IDC_START_NOTE 1009
#define IDC_PERCENT 1010
#define IDC_PROGRESS_GROUP 1012
#define IDC_BROWSE 1014
#define IDC_HEX_FILE 1016
#define IDC_LOCATION_LABEL 1017
#define IDC_VERIFY 1018
#define IDC_STATUS 1019
#define IDC_STATUS_LABEL 1020
#define IDC_PORT 1021
#define IDC_RESET_COM 1022
#define IDC_HEX_FILE_GROUP 1023
#define IDC_ACTIVITY 1025
// Made by the form's code beside the template's controls: what the loader waits for, next to the
// Cancel button (which has the dialog's own IDCANCEL, so that Esc presses it).
#define IDC_WAITING 1026

// The bench's controls (template 102). Their texts are the form's own (form/FormTexts.h), set by
// the window's code.
#define IDC_LOAD_AND_VERIFY 1100
#define IDC_NEXT_BOARD 1101
#define IDC_REPLY_TIMEOUT_LABEL 1102
#define IDC_REPLY_TIMEOUT 1103
#define IDC_REPLY_TIMEOUT_SPIN 1104
#define IDC_VERDICT 1105
#define IDC_BENCH_WAITING 1106
#define IDC_BOARD_COUNTS 1107
#define IDC_RESET_COUNTS 1108
#define IDC_SHOW_LOG 1109
#define IDC_OPEN_LOG_FOLDER 1110
#define IDC_LOG_PANE 1111

// The dialog initialisation data's message that adds a string to a combo box, in the numbering
// such data has always used (WM_USER + 3); the form sends CB_ADDSTRING for it.
#define DLGINIT_ADDSTRING 0x0403

// The string table: the application's title and the idle text.
#define IDS_APP_TITLE 0xE000
#define IDS_IDLE_MESSAGE 0xE001

// Commands, in the numbers of the application framework the window's resources keep.
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_MRU_FILE1 0xE110
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_FIND 0xE124
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_REPEAT 0xE128
#define ID_EDIT_REPLACE 0xE129
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#define ID_WINDOW_SPLIT 0xE135
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151

// The framework's status indicators and system-menu prompts (no status bar shows them).
#define ID_INDICATOR_EXT 0xE700
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703
#define ID_INDICATOR_OVR 0xE704
#define ID_INDICATOR_REC 0xE705
#define IDS_SC_SIZE 0xEF00
#define IDS_SC_MOVE 0xEF01
#define IDS_SC_MINIMIZE 0xEF02
#define IDS_SC_MAXIMIZE 0xEF03
#define IDS_SC_NEXTWINDOW 0xEF04
#define IDS_SC_PREVWINDOW 0xEF05
#define IDS_SC_CLOSE 0xEF06
#define IDS_SC_RESTORE 0xEF12
#define IDS_SC_TASKLIST 0xEF13

// The dialog initialisation data's resource type (it has no name in the system's headers).
#define RT_DLGINIT_TYPE 240
