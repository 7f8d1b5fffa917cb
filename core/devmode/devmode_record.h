// Byte layout of the driver's private DEVMODE record, one layout per printer
// language: 21320 bytes for KOVZ, 21280 for KOVA. Windows stores the record
// with printers, users and documents, and the 32-bit UI plug-in hands it to
// the 64-bit renderer, so it holds no pointers, is packed, and every
// multi-byte field is little-endian. Offsets are checked below; never move a
// field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

// "TAVR" with the first character in the most significant byte, so the bytes
// in the record read "RVAT". Both plug-ins report the same value to Unidrv.
constexpr DWORD kPrivateDevModeSignature = 0x54415652u;
constexpr DWORD kPrivateDevModeVersion = 1;

constexpr int kBarCodeFontCount = 12;      // records in the barcode-font table
constexpr int kCMDFontCount = 12;          // records in the command-font table
constexpr int kImageProcessCount = 8;      // halftone presets, always all present
constexpr int kCustomCommandTextSize = 512;

#pragma pack(push, 1)

// Header shared by both languages. Its first twelve bytes are the platform's
// OEM extra header (size, signature, version).
struct PrivateDevModeHeader {
  DWORD dwSize;                 // record size in bytes
  DWORD dwSignature;            // kPrivateDevModeSignature
  DWORD dwVersion;              // 1
  BYTE reserved12[4];
  BYTE bBarCodeFontNumber;      // 2067: records in use, 0..12
  BYTE bCMDFontNumber;          // 2068
  WORD wBarCodeFontSize;        // size of one barcode-font record (144)
  WORD wCMDFontSize;            // size of one command-font record (1168)
  WORD wImageProcessSize;       // size of one halftone preset (144)
  BYTE bCommandSet;             // 2076: 1 KOVZ, 2 KOVA, 0 not yet set
  BYTE bSetting2158;            // 2158
  BYTE reserved26[6];
};
static_assert(sizeof(PrivateDevModeHeader) == 32);
static_assert(offsetof(PrivateDevModeHeader, bBarCodeFontNumber) == 16);
static_assert(offsetof(PrivateDevModeHeader, wBarCodeFontSize) == 18);
static_assert(offsetof(PrivateDevModeHeader, wCMDFontSize) == 20);
static_assert(offsetof(PrivateDevModeHeader, wImageProcessSize) == 22);
static_assert(offsetof(PrivateDevModeHeader, bCommandSet) == 24);
static_assert(offsetof(PrivateDevModeHeader, bSetting2158) == 25);

// One custom command pair (a start and an end text). Modes: 0 none, 1 the
// text is a file path whose file is sent unchanged, 2 an escaped command text.
struct CustomCommandBlock {
  BYTE reserved0[2];
  BYTE bStartMode;
  BYTE bEndMode;
  WORD wStartLength;            // bytes of cStart in use
  WORD wEndLength;
  char cStart[kCustomCommandTextSize];  // ANSI
  char cEnd[kCustomCommandTextSize];
  BYTE reserved1032[20];
};
static_assert(sizeof(CustomCommandBlock) == 1052);
static_assert(offsetof(CustomCommandBlock, bStartMode) == 2);
static_assert(offsetof(CustomCommandBlock, wStartLength) == 4);
static_assert(offsetof(CustomCommandBlock, cStart) == 8);
static_assert(offsetof(CustomCommandBlock, cEnd) == 520);

// Header and the four custom-command blocks: the first 4240 bytes of both
// languages' records.
struct PrivateDevModeRecord {
  PrivateDevModeHeader header;
  CustomCommandBlock docCommand;        // 2015/2016, 33002/33003, 45000/45001
  CustomCommandBlock docCommandData;    // 2017/2018, 33004/33005, 45002/45003
  CustomCommandBlock pageCommand;       // 2019/2020, 33006/33007, 45004/45005
  CustomCommandBlock pageCommandData;   // 2021/2022, 33008/33009, 45006/45007
};
static_assert(sizeof(PrivateDevModeRecord) == 4240);
static_assert(offsetof(PrivateDevModeRecord, docCommand) == 32);
static_assert(offsetof(PrivateDevModeRecord, docCommandData) == 1084);
static_assert(offsetof(PrivateDevModeRecord, pageCommand) == 2136);
static_assert(offsetof(PrivateDevModeRecord, pageCommandData) == 3188);

constexpr std::size_t kOptionsBlockOffset = sizeof(PrivateDevModeRecord);

// Print options of a KOVZ record, 184 bytes from 4240. Offsets in the
// comments are from the start of the record.
struct PrintOptionsBlock_KOVZ {
  WORD wSize;                   // 4240: 184
  BYTE bSpeed;                  // 4242: 2000
  BYTE bSpeedUnit;              // 4243: 2001
  BYTE bDarkness;               // 4244: 2002
  BYTE bRote180;                // 4245: 2003
  BYTE bOperationMode;          // 4246: 2004
  BYTE bMirror;                 // 4247: 2005
  BYTE bReverse;                // 4248: 2006
  BYTE bThermal;                // 4249: 2007
  BYTE bPaperType;              // 4250: 2008
  BYTE bColorMode;              // 4251: 2009
  BYTE bHalftoneType;           // 4252: 2142
  BYTE reserved13[3];
  BYTE bSpotDiameter;           // 4256: 2157
  BYTE reserved17[7];
  double dbAdjustTop;           // 4264: 5000, millimetres
  double dbAdjustTearOff;       // 4272: 5001
  double dbAdjustPosition;      // 4280: 5002
  DWORD dwCutterGroup;          // 4288: 34005
  BYTE bPause;                  // 4292: 2010
  BYTE bBackFeed;               // 4293: 2011
  BYTE bZip;                    // 4294: 2012
  BYTE bLineSubstitution;       // 4295: 2013
  DWORD dwInterval;             // 4296: 34006
  BYTE bLanguage;               // 4300: 2014
  BYTE bCancelBeforePrint;      // 4301: 2074
  WORD iCustomerPaperHeight;    // 4302: 3013, 0.1 mm
  WORD iCustomerPaperWidth;     // 4304: 3014, 0.1 mm
  BYTE bSetting2075;            // 4306: 2075
  BYTE strSetting45010[5];      // 4307: 45010
  BYTE strSetting45011[5];      // 4312: 45011
  BYTE reserved77[59];
  std::int32_t iPresetType;     // 4376: 36016, -1 none
  BYTE reserved140[44];
};
static_assert(sizeof(PrintOptionsBlock_KOVZ) == 184);
static_assert(offsetof(PrintOptionsBlock_KOVZ, bSpotDiameter) == 4256 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, dbAdjustTop) == 4264 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, dwCutterGroup) == 4288 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, dwInterval) == 4296 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, bLanguage) == 4300 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, iCustomerPaperWidth) == 4304 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, strSetting45010) == 4307 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, strSetting45011) == 4312 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVZ, iPresetType) == 4376 - 4240);

// Print options of a KOVA record, 144 bytes from 4240.
struct PrintOptionsBlock_KOVA {
  WORD wSize;                   // 4240: 144
  BYTE bSpeed;                  // 4242: 2000 .. 4251: 2009 as in KOVZ
  BYTE bSpeedUnit;
  BYTE bDarkness;
  BYTE bRote180;
  BYTE bOperationMode;
  BYTE bMirror;
  BYTE bReverse;
  BYTE bThermal;
  BYTE bPaperType;
  BYTE bColorMode;
  BYTE reserved12[4];
  double dbAdjustTop;           // 4256: 5000
  double dbAdjustTearOff;       // 4264: 5001
  BYTE bLanguage;               // 4272: 2014
  BYTE reserved33;
  WORD iCustomerPaperHeight;    // 4274: 3013
  WORD iCustomerPaperWidth;     // 4276: 3014
  BYTE bErrRePrint;             // 4278: 2078
  BYTE reserved39;
  DWORD dwPaperUnit;            // 4280: 34011
  BYTE bHalftoneType;           // 4284: 2142
  BYTE reserved45[43];
  double dbAdjustPosition;      // 4328: 5002
  BYTE reserved96[8];
  std::int32_t iPresetType;     // 4344: 36016
  BYTE reserved108[12];
  BYTE bSpotDiameter;           // 4360: 2157
  BYTE reserved121[23];
};
static_assert(sizeof(PrintOptionsBlock_KOVA) == 144);
static_assert(offsetof(PrintOptionsBlock_KOVA, bColorMode) == 4251 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, dbAdjustTop) == 4256 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, bLanguage) == 4272 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, iCustomerPaperHeight) == 4274 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, bErrRePrint) == 4278 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, dwPaperUnit) == 4280 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, bHalftoneType) == 4284 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, dbAdjustPosition) == 4328 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, iPresetType) == 4344 - 4240);
static_assert(offsetof(PrintOptionsBlock_KOVA, bSpotDiameter) == 4360 - 4240);

// One barcode font, 144 bytes. Both languages share bytes 0..101; the tail
// differs (DataMatrix fields only in KOVZ, the PDF417 truncation only in KOVA).
struct BarCodeFontRecordHead {
  BYTE btType;                  // 2023: symbology, numbered per language
  BYTE btCheckDigit;            // 2024
  BYTE btRotation;              // 2025: 0..3 = 0, 90, 180, 270 degrees
  BYTE btXDimensions;           // 2026: module width in dots - 1
  BYTE btFontHeight;            // 2027: 1 bar height from the text height
  BYTE btHumanReadable;         // 2028
  BYTE reserved6[2];
  double dbYDimensions;         // 5003: bar height, millimetres
  WCHAR Name[40];               // 44002: UTF-16LE
  BYTE btRatio;                 // 2029
  BYTE btPDF417NarrowWidth;     // 2030
  BYTE btPDF417SymbolHeight;    // 2031
  BYTE btPDF417Security;        // 2032
  BYTE btPDF417Columns;         // 2033
  BYTE btPDF417Rows;            // 2034
};
static_assert(sizeof(BarCodeFontRecordHead) == 102);
static_assert(offsetof(BarCodeFontRecordHead, dbYDimensions) == 8);
static_assert(offsetof(BarCodeFontRecordHead, Name) == 16);
static_assert(offsetof(BarCodeFontRecordHead, btRatio) == 96);

struct BarCodeFontRecord_KOVZ {
  BarCodeFontRecordHead head;
  BYTE btDatamatrixWidth;       // 2035
  BYTE btDatamatrixNoOfCellA;   // 2036
  BYTE btDatamatrixNoOfCellB;   // 2037
  BYTE btDatamatrixECC;         // 2038
  BYTE btDatamatrixFormatID;    // 2039
  BYTE btMaxicodeMode;          // 2040
  BYTE bQRType;                 // 2041
  BYTE btQRErrorLevel;          // 2042
  BYTE btQRMask;                // 2043: 0..8, 9 automatic
  BYTE reserved111[33];
};
static_assert(sizeof(BarCodeFontRecord_KOVZ) == 144);
static_assert(offsetof(BarCodeFontRecord_KOVZ, btDatamatrixWidth) == 102);
static_assert(offsetof(BarCodeFontRecord_KOVZ, btQRMask) == 110);

struct BarCodeFontRecord_KOVA {
  BarCodeFontRecordHead head;
  BYTE btPDF417Truncate;        // 2077: 0 standard, 1 truncated
  BYTE btMaxicodeMode;          // 2040
  BYTE bQRType;                 // 2041
  BYTE btQRErrorLevel;          // 2042
  BYTE btQRMask;                // 2043
  BYTE reserved107[37];
};
static_assert(sizeof(BarCodeFontRecord_KOVA) == 144);
static_assert(offsetof(BarCodeFontRecord_KOVA, btPDF417Truncate) == 102);
static_assert(offsetof(BarCodeFontRecord_KOVA, btQRMask) == 106);

// One command font, 1168 bytes: text drawn in it is sent between a prefix
// and a postfix command. Modes as in the custom commands.
struct CMDFontRecord {
  WCHAR Name[40];               // 44003
  BYTE btCMDPrefixType;         // 2044
  BYTE btCMDPostfixType;        // 2045
  BYTE btCMDPosition;           // 2046
  BYTE btCMDMergeType;          // 2047
  char strCMDPrefixData[524];   // 45008, ANSI
  char strCMDPostfixData[524];  // 45009
  WORD wCMDPrefixDataLength;    // 33010
  WORD wCMDPostfixDataLength;   // 33011
  BYTE reserved1136[32];
};
static_assert(sizeof(CMDFontRecord) == 1168);
static_assert(offsetof(CMDFontRecord, btCMDPrefixType) == 80);
static_assert(offsetof(CMDFontRecord, strCMDPrefixData) == 84);
static_assert(offsetof(CMDFontRecord, strCMDPostfixData) == 608);
static_assert(offsetof(CMDFontRecord, wCMDPrefixDataLength) == 1132);

// One halftone preset, 144 bytes: the parameters of one image conversion.
struct ImageProcessRecord {
  DWORD dwSize;                       // 144
  std::int32_t iHalftoneMethod;       // 36000
  std::int32_t iColorToGrayMethod;    // 36001
  float fParaRGBMinValueRatio;        // 4000
  std::int32_t iParaMethod;           // 36005
  std::int32_t iParaMaxGray;          // 36006
  std::int32_t iSharpening;           // 36002
  float fParaBorderEnhance;           // 4001
  float fParaBrightEnhance;           // 4002
  std::int32_t iParaLevel;            // 36007
  std::int32_t iBrightness;           // 36003
  std::int32_t iContrast;             // 36004
  std::int32_t iParaGlobalThresh;     // 36008
  std::int32_t iParaBlockSize;        // 36009
  std::int32_t iParaAdjustValue;      // 36010
  std::int32_t iParaLowThreshold;     // 36011
  std::int32_t iParaHighThreshold;    // 36012
  std::int32_t iParaBackgroundGray;   // 36013
  std::int32_t iParaThreshold;        // 36014
  std::int32_t iImageType;            // 36015: sample 0..4, -1 empty slot
  WCHAR PresetName[20];               // 44012
  BYTE reserved120[24];
};
static_assert(sizeof(ImageProcessRecord) == 144);
static_assert(offsetof(ImageProcessRecord, fParaRGBMinValueRatio) == 12);
static_assert(offsetof(ImageProcessRecord, fParaBorderEnhance) == 28);
static_assert(offsetof(ImageProcessRecord, iParaGlobalThresh) == 48);
static_assert(offsetof(ImageProcessRecord, iImageType) == 76);
static_assert(offsetof(ImageProcessRecord, PresetName) == 80);

struct PrivateDevModeRecord_KOVZ {
  PrivateDevModeRecord common;
  PrintOptionsBlock_KOVZ options;
  BarCodeFontRecord_KOVZ barCodeFonts[kBarCodeFontCount];
  CMDFontRecord cmdFonts[kCMDFontCount];
  ImageProcessRecord imageProcess[kImageProcessCount];
};
static_assert(sizeof(PrivateDevModeRecord_KOVZ) == 21320);
static_assert(offsetof(PrivateDevModeRecord_KOVZ, options) == 4240);
static_assert(offsetof(PrivateDevModeRecord_KOVZ, barCodeFonts) == 4424);
static_assert(offsetof(PrivateDevModeRecord_KOVZ, cmdFonts) == 6152);
static_assert(offsetof(PrivateDevModeRecord_KOVZ, imageProcess) == 20168);

struct PrivateDevModeRecord_KOVA {
  PrivateDevModeRecord common;
  PrintOptionsBlock_KOVA options;
  BarCodeFontRecord_KOVA barCodeFonts[kBarCodeFontCount];
  CMDFontRecord cmdFonts[kCMDFontCount];
  ImageProcessRecord imageProcess[kImageProcessCount];
};
static_assert(sizeof(PrivateDevModeRecord_KOVA) == 21280);
static_assert(offsetof(PrivateDevModeRecord_KOVA, options) == 4240);
static_assert(offsetof(PrivateDevModeRecord_KOVA, barCodeFonts) == 4384);
static_assert(offsetof(PrivateDevModeRecord_KOVA, cmdFonts) == 6112);
static_assert(offsetof(PrivateDevModeRecord_KOVA, imageProcess) == 20128);

#pragma pack(pop)

// Both languages' barcode-font records have the same size.
constexpr WORD kBarCodeFontRecordSize = 144;
static_assert(sizeof(BarCodeFontRecord_KOVZ) == kBarCodeFontRecordSize);
static_assert(sizeof(BarCodeFontRecord_KOVA) == kBarCodeFontRecordSize);
