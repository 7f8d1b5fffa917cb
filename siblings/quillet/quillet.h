// Quillet, the package's logging library: what its callers pass it.
//
// The rendering plug-in starts one log with LOG_MODULE_INIT_New_Ex and a
// QuilletInitRec and writes lines with LOG_DEBUG; the installer opens a log
// from a configuration file with LOG_MODULE_INIT and writes at three levels.
// Every line is appended to the log file; when a line would take the file
// past its size limit, the file is rotated to "<file>.1" (older backups move
// up by one, the oldest beyond the backup count is dropped).
#pragma once

#include <cstddef>
#include <cstdint>

// The start record of a renderer log (little-endian, texts NUL-terminated
// ANSI). Pattern letters: %D date "YYYY-MM-DD ", %T time "HH:MM:SS.mmm ",
// %E the tag and a blank, %N the message and the line end; "%%" is one '%'.
struct QuilletInitRec {
  uint32_t cbSize;            // 556
  char szLogFile[260];        // the log file (a Windows path)
  uint32_t dwAppender;        // 2: rolling file
  uint32_t dwLevel;           // 2: debug lines and above are written
  uint32_t dwMaxFileSize;     // bytes of one file before it rotates (0: no limit)
  uint32_t dwMaxBackupIndex;  // older files kept (0: the file is cut instead)
  uint32_t dwFlushMode;       // 0: every line reaches the file before the call returns
  uint32_t dwAppend;          // 1: keep what the file already holds
  char szDebugPattern[64];    // layout of LOG_DEBUG lines
  char szInfoPattern[64];     // layout of LOG_INFO lines
  char szErrorPattern[64];    // layout of LOG_ERROR and LOG_TRACE lines
  char szTag[64];             // "[PrnDrv]"
  uint32_t dwReserved;        // 0
  uint8_t reserved[8];        // zero
};
static_assert(sizeof(QuilletInitRec) == 556);
static_assert(offsetof(QuilletInitRec, dwAppender) == 264);
static_assert(offsetof(QuilletInitRec, dwMaxFileSize) == 272);
static_assert(offsetof(QuilletInitRec, szDebugPattern) == 288);
static_assert(offsetof(QuilletInitRec, szTag) == 480);
static_assert(offsetof(QuilletInitRec, dwReserved) == 544);

// Results: 0 started; 1 bad arguments; 2 the log file cannot be opened; 3 the
// configuration file cannot be read.
using PFN_LOG_MODULE_INIT_New_Ex = int32_t (*)(const QuilletInitRec* init, uint64_t* handle);
using PFN_LOG_DEBUG = int32_t (*)(uint64_t handle, const char* text);
// Installer form. The configuration is an INI file, section "Log": "file" (the
// log file, relative to the configuration's folder unless absolute),
// "max_file_size" and "max_backup_index". mode "log_mode_simple" writes the
// bare text; any other mode adds the date, time and level.
using PFN_LOG_MODULE_INIT = int32_t (*)(const char* configPath, const char* mode,
                                        uint64_t* handle);
using PFN_LOG_LINE = int32_t (*)(uint64_t handle, const char* text);
using PFN_LOG_MODULE_DESTORY = int32_t (*)(uint64_t* handle);
