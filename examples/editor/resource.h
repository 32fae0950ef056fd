// Resource and control identifiers of the demo editor.
#pragma once

// kiv shows icon 129 of the host's executable on the panel's tab.
#define IDI_HOST_TAB 129
#define IDA_EDITOR 130

#define IDC_NEW 101
#define IDC_OPEN 102
#define IDC_CLOSE 103
#define IDC_BACK 104
#define IDC_FORWARD 105
#define IDC_UNDO 106
#define IDC_SAVE 107
#define IDC_SAVE_AS 108
#define IDC_DOC_TABS 110
#define IDC_SIDE_TABS 111
#define IDC_STATUS 112
#define IDC_FIRST_EDIT 1000
