// The GDI records a printer driver's drawing entry points receive, as far as
// this system reads them. Records the plug-ins never look into (clip, colour
// translation, brush, path, transform, line attributes) are opaque; the host
// passes null or blank ones.
#pragma once

#include "platform/base/gdi_common.h"
#include "platform/base/win_types.h"

using FLONG = ULONG;
using MIX = ULONG;
using ROP4 = ULONG;
using HGLYPH = ULONG;
using FWORD = SHORT;
using PBYTE = BYTE*;
using PDWORD = DWORD*;
using PSTR = char*;
using PWSTR = WCHAR*;
using PCSTR = const char*;
using PTRDIFF = LONG_PTR;
using HSURF = void*;
using DHSURF = void*;
using DHPDEV = void*;
using HDEV = void*;
using HPALETTE = void*;

struct CLIPOBJ;
struct XLATEOBJ;
struct BRUSHOBJ;
struct PATHOBJ;
struct XFORMOBJ;
struct LINEATTRS;
struct BLENDOBJ;
struct TRIVERTEX;
struct COLORADJUSTMENT;
struct POINTFIX;
struct GLYPHDATA;
struct GLYPHDEF;

// A drawing surface. For a device surface dhpdev is the driver's PDEV handle;
// for a Unidrv printer that is the PDEVOBJ the plug-in sees.
struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;
};

// One run of text: cGlyphs characters at pwszOrg (UTF-16), drawn inside
// rclBkGround (device pixels, the printer's dots).
struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
};


// The font of a text run. iFace is the 1-based device font number; device
// fonts carry DEVICE_FONTTYPE in flFontType.
struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
};

constexpr FLONG RASTER_FONTTYPE = 0x0001;
constexpr FLONG DEVICE_FONTTYPE = 0x0002;
constexpr FLONG TRUETYPE_FONTTYPE = 0x0004;

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};

// The metrics of one font. The four names are UTF-16 texts at byte offsets
// (dpwsz...) from the record's start, inside its cjThis bytes.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};
using PIFIMETRICS = IFIMETRICS*;

constexpr ULONG FM_INFO_INTEGER_WIDTH = 0x00000008;
constexpr ULONG FM_INFO_RIGHT_HANDED = 0x00000400;
constexpr ULONG FM_INFO_INTEGRAL_SCALING = 0x00000800;
constexpr ULONG FM_INFO_90DEGREE_ROTATIONS = 0x00001000;
constexpr ULONG FM_INFO_ISOTROPIC_SCALING_ONLY = 0x00010000;
constexpr ULONG FM_INFO_FAMILY_EQUIV = 0x02000000;

// The header of a device-independent bitmap. biHeight positive: bottom-up
// rows in a BMP file; Unidrv's page bands come top row first.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

using PBITMAPINFOHEADER = BITMAPINFOHEADER*;

// A spooler form: size and imageable area in thousandths of a millimetre.
struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
};

constexpr DWORD FORM_USER = 0x00000000;
constexpr DWORD FORM_BUILTIN = 0x00000001;
constexpr DWORD FORM_PRINTER = 0x00000002;

// What a driver tells GDI about the device when a PDEV is enabled. Of the
// plug-ins only cFonts (device fonts offered) is ever written.
struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};

// The device's geometry: ulHorzRes and ulVertRes are the printable page in
// dots (portrait as Unidrv computed it from the form and resolution).
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  FLONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  FLONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
};
