// The renderer's diagnostic log and page-image dumps.
//
// Both stay off unless "DrvLogSet.ini" lies in the "DrvLogSet" folder under
// the public Documents folder. EnablePDEV decides once per PDEV whether this
// PDEV logs (InitDrvLog); every log call passes that decision as its enable
// flag, and a line is written only when it is set and the log module started.
// The lines go through the logging library Quillet, which is loaded from the
// same "DrvLogSet" folder ("x64\Quillet.dll" or "x86\Quillet.dll").
#pragma once

#include <cstdint>

#include "core/base/dll_load_base.h"
#include "core/base/singleton.h"
#include "platform/ddk/unidrv.h"
#include "siblings/quillet/quillet.h"

class CGlobalDll_UniQuillet : public Dll_LoadBase {
 public:
  CGlobalDll_UniQuillet();
  static CGlobalDll_UniQuillet* GetInstance() {
    return LazySingleton<CGlobalDll_UniQuillet, TeardownRank::kLogModule>::GetInstance();
  }

  PFN_LOG_DEBUG m_pfnLOG_DEBUG = nullptr;
  PFN_LOG_MODULE_INIT_New_Ex m_pfnLOG_MODULE_INIT_New_Ex = nullptr;
  uint64_t m_hLog = 0;
  uint32_t m_bEnable = 0;  // set once the module started; never reset
  int32_t m_nBmpMaxCount = 0;
  int32_t m_nMaxBackupIndex = 0;
  int32_t m_nMaxFileSize = 0;

 protected:
  void GetProcs() override;
  void ClearProcs() override;
  bool IsValid() override;
};

// The "DrvLogSet" folder under the public Documents folder (Windows form, no
// trailing separator).
std::u16string DrvLogSetFolder();

// 1 when logging is on for this PDEV, else 0. logFolder (MAX_PATH units,
// zeroed by the caller) receives the log folder when logging starts.
int32_t InitDrvLog(PDEVOBJ pdevobj, WCHAR* logFolder);
// Writes one line when enable is set and the module started. Always 0.
int32_t DrvLogWrite(uint32_t enable, const WCHAR* text);
// printf-style form of DrvLogWrite for the plug-in's own lines (UTF-8).
void DrvLogPrintf(uint32_t enable, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 0 started, -1 library not bound, -5 the library refused.
int32_t StartQuilletLog(CGlobalDll_UniQuillet* quillet, const char* logFilePath,
                        uint32_t maxFileSize, uint32_t maxBackupIndex);
// The next dump file name in logFolder: "<folder>\Source_<n>.bmp" (isPrint 0)
// or "<folder>\Print_<n>.bmp" (isPrint 1, which also advances the counter in
// "BmpSet.ini"). name holds MAX_PATH units; empty when the name would not fit.
void GetBmpName(const WCHAR* logFolder, WCHAR* name, uint32_t isPrint);
// Creates "<path>" holding "[BmpSet]\r\nBmpNum=1". 1 written, 0 failed.
int32_t CreateBmpSetIni(const WCHAR* path);
// Closes a dump file: one the disk cut short (whole false) is removed, as
// part of a picture is no picture. Answers whole.
bool CloseDump(HANDLE file, bool whole, const WCHAR* path);
// An 8-bit gray BMP of width x height from pixels (bottom row first, rows
// padded to 4 bytes). Reads at most byteCount bytes; missing rows are white.
// False when the size is not representable or the file cannot be written.
bool SaveGrayBmp(const uint8_t* pixels, uint64_t byteCount, int32_t width, int32_t height,
                 const WCHAR* path);
// byteCount bytes as they are.
bool SaveRawData(const uint8_t* data, uint32_t byteCount, int32_t width, int32_t height,
                 const WCHAR* path);

// Decimal value of the leading digits of text (0 when there are none).
int32_t LeadingDecimal(const WCHAR* text);
// The local date as "%u%02u%02u" (e.g. "20261214").
std::u16string TodayText();
