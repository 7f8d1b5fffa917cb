// Property ids of the whole driver. The thousands group of an id fixes the
// width of its value (see PropertyWidth in property.h): 2000 one unsigned
// byte, 3000 16 bits, 4000 float, 5000 double, 33000 unsigned 16 bits, 34000
// unsigned 32 bits, 36000 signed 32 bits, 44000 UTF-16 text and 45000 byte
// buffers of fixed capacity. The numbers are stored in settings files and
// exchanged between the plug-ins: never renumber one.
#pragma once

// ---------------------------------------------------------------------------
// Private record: print options (both languages unless marked).
// ---------------------------------------------------------------------------
constexpr int PIDX_bSpeed = 2000;              // bit index into 34007; 255 printer's own
constexpr int PIDX_bSpeedUnit = 2001;          // unit selection 0..2 of the settings pages
constexpr int PIDX_bDarkness = 2002;           // 0..30; 255 printer's own
constexpr int PIDX_bRote180 = 2003;            // print turned by 180 degrees
constexpr int PIDX_bOperationMode = 2004;      // bit index into 34010
constexpr int PIDX_bMirror = 2005;
constexpr int PIDX_bReverse = 2006;
constexpr int PIDX_bThermal = 2007;            // 0 transfer, 1 direct, 255 printer's own
constexpr int PIDX_bPaperType = 2008;          // bit index into 2052
constexpr int PIDX_bColorMode = 2009;          // mirror of the GPD feature "ColorMode"
constexpr int PIDX_bPause = 2010;              // KOVZ only
constexpr int PIDX_bBackFeed = 2011;           // KOVZ only
constexpr int PIDX_bZip = 2012;                // KOVZ only: compress page graphics
constexpr int PIDX_bLineSubstitution = 2013;   // KOVZ only
constexpr int PIDX_bLanguage = 2014;           // settings pages: 0 Chinese, 1 English
constexpr int PIDX_bBarCodeFontNumber = 2067;  // barcode-font records in use, 0..12
constexpr int PIDX_bCMDFontNumber = 2068;      // command-font records in use, 0..12
constexpr int PIDX_bCancelBeforePrint = 2074;  // KOVZ only
constexpr int PIDX_bSetting2075 = 2075;        // KOVZ only, not interpreted
constexpr int PIDX_bCommandSet = 2076;         // language of the record: 1 KOVZ, 2 KOVA
constexpr int PIDX_bErrRePrint = 2078;         // KOVA only
constexpr int PIDX_bHalftoneType = 2142;       // mirror of the GPD feature "Halftone"
constexpr int PIDX_bSpotDiameter = 2157;       // mirror of the GPD feature "SpotOption"
constexpr int PIDX_bSetting2158 = 2158;        // header byte, not interpreted
constexpr int PIDX_iCustomerPaperHeight = 3013;  // 0.1 mm
constexpr int PIDX_iCustomerPaperWidth = 3014;   // 0.1 mm
constexpr int PIDX_dbAdjustTop = 5000;         // millimetres
constexpr int PIDX_dbAdjustTearOff = 5001;     // millimetres
constexpr int PIDX_dbAdjustPosition = 5002;    // millimetres
constexpr int PIDX_dwCutterGroup = 34005;      // KOVZ only: labels per cut
constexpr int PIDX_dwInterval = 34006;         // KOVZ only: pause interval in labels
constexpr int PIDX_dwPaperUnit = 34011;        // KOVA only: paper-out unit count
constexpr int PIDX_iPresetType = 36016;        // halftone preset in use 0..7, -1 none
constexpr int PIDX_strSetting45010 = 45010;    // KOVZ only, 5 bytes, not interpreted
constexpr int PIDX_strSetting45011 = 45011;    // KOVZ only, 5 bytes, not interpreted

// ---------------------------------------------------------------------------
// Private record: the four custom-command blocks (mode, length, 512-byte text).
// ---------------------------------------------------------------------------
constexpr int PIDX_bDocStart = 2015;
constexpr int PIDX_bDocEnd = 2016;
constexpr int PIDX_bDocStart_Data = 2017;
constexpr int PIDX_bDocEnd_Data = 2018;
constexpr int PIDX_bPageStart = 2019;
constexpr int PIDX_bPageEnd = 2020;
constexpr int PIDX_bPageStart_Data = 2021;
constexpr int PIDX_bPageEnd_Data = 2022;
constexpr int PIDX_wDocStartCommandLength = 33002;
constexpr int PIDX_wDocEndCommandLength = 33003;
constexpr int PIDX_wDocStartCommandLength_Data = 33004;
constexpr int PIDX_wDocEndCommandLength_Data = 33005;
constexpr int PIDX_wPageStartCommandLength = 33006;
constexpr int PIDX_wPageEndCommandLength = 33007;
constexpr int PIDX_wPageStartCommandLength_Data = 33008;
constexpr int PIDX_wPageEndCommandLength_Data = 33009;
constexpr int PIDX_cDocStartCommand = 45000;
constexpr int PIDX_cDocEndCommand = 45001;
constexpr int PIDX_cDocStartCommand_Data = 45002;
constexpr int PIDX_cDocEndCommand_Data = 45003;
constexpr int PIDX_cPageStartCommand = 45004;
constexpr int PIDX_cPageEndCommand = 45005;
constexpr int PIDX_cPageStartCommand_Data = 45006;
constexpr int PIDX_cPageEndCommand_Data = 45007;

// ---------------------------------------------------------------------------
// Barcode-font records (index 0..11).
// ---------------------------------------------------------------------------
constexpr int PIDX_bBarcodeType = 2023;        // symbology code, numbered per language
constexpr int PIDX_bCheckDigit = 2024;
constexpr int PIDX_bRotation = 2025;           // 0, 90, 180, 270 degrees as 0..3
constexpr int PIDX_bXDimensions = 2026;        // module width list index (dots - 1)
constexpr int PIDX_bFontHeight = 2027;         // 1: bar height from the text height
constexpr int PIDX_bHumanReadable = 2028;
constexpr int PIDX_bRatio = 2029;
constexpr int PIDX_bPDF417NarrowWidth = 2030;
constexpr int PIDX_bPDF417SymbolHeight = 2031;
constexpr int PIDX_bPDF417Security = 2032;
constexpr int PIDX_bPDF417Columns = 2033;
constexpr int PIDX_bPDF417Rows = 2034;
constexpr int PIDX_bDatamatrixWidth = 2035;      // KOVZ layout only
constexpr int PIDX_bDatamatrixNoOfCellA = 2036;  // KOVZ layout only
constexpr int PIDX_bDatamatrixNoOfCellB = 2037;  // KOVZ layout only
constexpr int PIDX_bDatamatrixECC = 2038;        // KOVZ layout only
constexpr int PIDX_bDatamatrixFormatID = 2039;   // KOVZ layout only
constexpr int PIDX_bMaxicodeMode = 2040;
constexpr int PIDX_bQRType = 2041;
constexpr int PIDX_bQRErrorLevel = 2042;
constexpr int PIDX_bQRMask = 2043;             // 0..8, 9 automatic
constexpr int PIDX_bPDF417Truncate = 2077;     // KOVA layout only
constexpr int PIDX_dbYDimensions = 5003;       // bar height, millimetres
constexpr int PIDX_strBarCodeFontName = 44002; // 80 bytes, 40 UTF-16 units

// ---------------------------------------------------------------------------
// Command-font records (index 0..11).
// ---------------------------------------------------------------------------
constexpr int PIDX_bCMDPrefixType = 2044;      // 0 none, 1 file path, 2 escaped text
constexpr int PIDX_bCMDPostfixType = 2045;
constexpr int PIDX_bCMDPosition = 2046;
constexpr int PIDX_bCMDMergeType = 2047;
constexpr int PIDX_wCMDPrefixDataLength = 33010;
constexpr int PIDX_wCMDPostfixDataLength = 33011;
constexpr int PIDX_strCMDFontName = 44003;     // 80 bytes
constexpr int PIDX_strCMDPrefixData = 45008;   // 524 bytes
constexpr int PIDX_strCMDPostfixData = 45009;  // 524 bytes

// ---------------------------------------------------------------------------
// Halftone presets (index 0..7).
// ---------------------------------------------------------------------------
constexpr int PIDX_fParaRGBMinValueRatio = 4000;
constexpr int PIDX_fParaBorderEnhance = 4001;
constexpr int PIDX_fParaBrightEnhance = 4002;
constexpr int PIDX_iHalftoneMethod = 36000;
constexpr int PIDX_iColorToGrayMethod = 36001;
constexpr int PIDX_iSharpening = 36002;
constexpr int PIDX_iBrightness = 36003;
constexpr int PIDX_iContrast = 36004;
constexpr int PIDX_iParaMethod = 36005;
constexpr int PIDX_iParaMaxGray = 36006;
constexpr int PIDX_iParaLevel = 36007;
constexpr int PIDX_iParaGlobalThresh = 36008;
constexpr int PIDX_iParaBlockSize = 36009;
constexpr int PIDX_iParaAdjustValue = 36010;
constexpr int PIDX_iParaLowThreshold = 36011;
constexpr int PIDX_iParaHighThreshold = 36012;
constexpr int PIDX_iParaBackgroundGray = 36013;
constexpr int PIDX_iParaThreshold = 36014;
constexpr int PIDX_iImageType = 36015;         // sample picture 0..4; -1 empty slot
constexpr int PIDX_strPresetName = 44012;      // 40 bytes, 20 UTF-16 units

// ---------------------------------------------------------------------------
// Public DEVMODE fields; 3000 is also written through the option bridge.
// ---------------------------------------------------------------------------
constexpr int PIDX_iOrientation = 3000;        // 1 portrait, 2 landscape
constexpr int PIDX_iPaperSize = 3001;          // 256 user-defined
constexpr int PIDX_iPaperLength = 3002;        // 0.1 mm
constexpr int PIDX_iPaperWidth = 3003;         // 0.1 mm
constexpr int PIDX_iScale = 3004;
constexpr int PIDX_iCopies = 3005;
constexpr int PIDX_iDefaultSource = 3006;
constexpr int PIDX_iPrintQuality = 3007;       // horizontal dpi
constexpr int PIDX_iColor = 3008;
constexpr int PIDX_iDuplex = 3009;
constexpr int PIDX_iYResolution = 3010;        // vertical dpi
constexpr int PIDX_iTTOption = 3011;
constexpr int PIDX_iCollate = 3012;
constexpr int PIDX_wSpecVersion = 33000;
constexpr int PIDX_wDriverVersion = 33001;
constexpr int PIDX_dwNup = 34000;
constexpr int PIDX_dwICMMethod = 34001;
constexpr int PIDX_dwICMIntent = 34002;
constexpr int PIDX_dwMediaType = 34003;
constexpr int PIDX_dwDitherType = 34004;
constexpr int PIDX_dwFields = 34009;
constexpr int PIDX_strDeviceName = 44000;      // 64 bytes, 32 UTF-16 units
constexpr int PIDX_strFormName = 44001;        // 64 bytes

// ---------------------------------------------------------------------------
// Model capabilities (the model object's own fields).
// ---------------------------------------------------------------------------
constexpr int PIDX_bMaxDarkness = 2048;
constexpr int PIDX_bMirrorMask = 2049;
constexpr int PIDX_bReverseMask = 2050;
constexpr int PIDX_bThermalMask = 2051;
constexpr int PIDX_bPaperTypeMask = 2052;
constexpr int PIDX_bCaps2053 = 2053;
constexpr int PIDX_bPauseMask = 2054;
constexpr int PIDX_bAdvancedPage = 2055;
constexpr int PIDX_bBarcodePage = 2056;
constexpr int PIDX_bCustomCommandPage = 2057;
constexpr int PIDX_bToolsPage = 2058;
constexpr int PIDX_bImportPage = 2059;
constexpr int PIDX_bCMDFontPage = 2060;
constexpr int PIDX_bDitheringPage = 2061;
constexpr int PIDX_bLanguagePage = 2062;
constexpr int PIDX_bVersionPage = 2063;
constexpr int PIDX_bStocksPage = 2064;
constexpr int PIDX_bDDIHookType = 2065;
constexpr int PIDX_bOemUniImplType = 2066;
constexpr int PIDX_bZipMask = 2070;
constexpr int PIDX_bCaps2071 = 2071;
constexpr int PIDX_bCaps2072 = 2072;
constexpr int PIDX_bBackFeedMask = 2073;
constexpr int PIDX_bUnconfirmedModeFlags = 2079;
constexpr int PIDX_bCaps2156 = 2156;
constexpr int PIDX_iMaxPaperLength = 3015;     // 0.1 mm
constexpr int PIDX_iMaxPaperWidth = 3016;
constexpr int PIDX_iMinPaperLength = 3017;
constexpr int PIDX_iMinPaperWidth = 3018;
constexpr int PIDX_iDeviceFontNumber = 3019;   // computed; a write changes nothing
constexpr int PIDX_dwSpeedMask = 34007;
constexpr int PIDX_dwBarcodeTypeMask = 34008;
constexpr int PIDX_dwOperationModeMask = 34010;
constexpr int PIDX_dwCutterParam = 34012;      // KOVA operation-mode values 0..5
constexpr int PIDX_dwTearOffParam = 34013;
constexpr int PIDX_dwPeelOffParam = 34014;
constexpr int PIDX_dwRewindParam = 34015;
constexpr int PIDX_dwTearOffUnconfirmedParam = 34016;
constexpr int PIDX_dwPeelOffUnconfirmedParam = 34017;
constexpr int PIDX_dwTearOffUnconfirmedFeed = 34018;  // dots; 1000 = no feed
constexpr int PIDX_dwPeelOffUnconfirmedFeed = 34019;
constexpr int PIDX_dwCaps34024 = 34024;
