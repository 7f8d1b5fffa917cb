// A settings library that lacks one of the exports the installer needs
// ("Frame_SetPropertyString"): the installer must not take it for one.
#define EXPORT extern "C" __attribute__((visibility("default"))) int

EXPORT Frame_GetSupportPrinters() { return 0; }
EXPORT Frame_GetPrinterHandle() { return 0; }
EXPORT Frame_DeletePrinterHandle() { return 0; }
EXPORT Frame_InitDataPublicDM() { return 0; }
EXPORT Frame_InitDataPrivateDM() { return 0; }
EXPORT Frame_InitDataGetGPDIndex() { return 0; }
EXPORT Frame_GetDevModeSize() { return 0; }
EXPORT Frame_SetDevDefault() { return 0; }
EXPORT Frame_ConvertDevMode() { return 0; }
EXPORT Frame_GetPropertyData() { return 0; }
EXPORT Frame_SetPropertyData() { return 0; }
EXPORT Frame_GetPropertyString() { return 0; }
