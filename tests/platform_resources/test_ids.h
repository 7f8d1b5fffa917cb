// Ids of the resource tests' script.
#define IDD_SAMPLE 101
#define IDC_LABEL 1001
#define IDC_NAME 1002
#define IDC_LIST 1003
#define IDC_CHECK 1004
#define IDC_SPIN 1005
#define IDB_TINY 200
