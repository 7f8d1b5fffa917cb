// Dialog templates of the UI plug-in; each template's UI text section bears
// its name.
#pragma once

#define IDD_VERSION                   103
#define IDD_PRN_STOCKS_KOVZ           106
#define IDD_PRN_EDIT_STOCKS           107
#define IDD_DOC_ADVANCED_SETUP_KOVZ   116
#define IDD_DOC_CUSTOM_COMMAND_KOVZ   120
#define IDD_DOC_TOOLS_KOVZ            122
#define IDD_DOC_BARCODE_KOVZ          124
#define IDD_DOC_BARCODELIST_KOVZ      126
#define IDD_DOC_IMPORT_KOVZ           128
#define IDD_DOC_CMDLIST_KOVZ          135
#define IDD_DOC_CMD_KOVZ              139
#define IDD_DOC_OTHER_KOVZ            141
#define IDD_DOC_LANGUAGE              148
#define IDD_DOC_ADVANCED_SETUP_KOVA   149
#define IDD_DOC_OTHER_KOVA            150
