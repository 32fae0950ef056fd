// Resource and control identifiers of the history panel, shared by the
// resource script and the code.
#pragma once

#define IDD_HISTORY_PANEL    101  // dialog template, language neutral
#define IDD_HISTORY_PANEL_ZH 133  // dialog template, Chinese (PRC)
#define IDC_HISTORY_LIST     1009
#define IDC_DELETE           1014
#define IDC_EXTRACT          1015
#define IDB_DELETE           128
#define IDB_EXTRACT          132
#define IDB_DELETE_150       140  // the same pictures at 150 % and 200 %
#define IDB_DELETE_200       141
#define IDB_EXTRACT_150      142
#define IDB_EXTRACT_200      143
#define IDI_HOST_TAB         129  // in the host's executable, not in kiv.dll
