// GDI over Cairo: device contexts that really draw into 32-bit image
// surfaces, pens, brushes, fonts through FreeType and fontconfig, bitmaps and
// DIBs, with every call also kept in a per-DC log for tests that check what
// was drawn.
//
// Text: the face names the pages use are mapped to fonts Debian ships in one
// table (font_faces.h); hinting is off and antialiasing is grey, so extents
// and pixels are the same on every machine with those packages. Sizes are in
// pixels at the DC's LOGPIXELSY (96 unless set).
//
// Window DCs (GetDC, BeginPaint) draw into the top-level window's surface,
// their origin at the window's client area and clipped to it; RenderWindow
// paints a window tree and writes it as PNG.
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/gdi_common.h"
#include "platform/user/user_types.h"


struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
};

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = 1;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD CBM_INIT = 4;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_FONT = 6;
constexpr int OBJ_BITMAP = 7;
constexpr int OBJ_DC = 3;
constexpr int OBJ_MEMDC = 10;
constexpr UINT LR_DEFAULTCOLOR = 0;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_LOADFROMFILE = 0x10;
// Stretch modes: StretchBlt always takes the nearest source pixel.
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Device contexts.
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC);
int GetDeviceCaps(HDC hdc, int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
int GetObjectW(HANDLE h, int c, LPVOID pv);
int GetObjectType(HGDIOBJ h);
HGDIOBJ GetStockObject(int i);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// Objects.
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
HBRUSH GetSysColorBrush(int nIndex);
HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                  DWORD iPitchAndFamily, LPCWSTR pszFaceName);
HFONT CreateFontIndirectW(const LOGFONTW* lplf);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT iUsage);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi,
              UINT usage);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                      UINT ColorUse);
int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                  int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                  UINT iUsage, DWORD rop);

// Drawing.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
DWORD GetSysColor(int nIndex);
int SetMapMode(HDC hdc, int mode);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
constexpr UINT EDGE_SUNKEN = 0xA;
constexpr UINT EDGE_ETCHED = 0x6;
constexpr UINT EDGE_RAISED = 0x5;
constexpr UINT BF_RECT = 0xF;

// Frame controls: the scroll bars' arrow buttons (classic 3-D look).
BOOL DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state);
constexpr UINT DFC_SCROLL = 3;
constexpr UINT DFCS_SCROLLUP = 0x0;
constexpr UINT DFCS_SCROLLDOWN = 0x1;
constexpr UINT DFCS_SCROLLLEFT = 0x2;
constexpr UINT DFCS_SCROLLRIGHT = 0x3;
constexpr UINT DFCS_INACTIVE = 0x100;
constexpr UINT DFCS_PUSHED = 0x200;

namespace kov::gdi {

// The resolution the screen DCs report (LOGPIXELSX and LOGPIXELSY), 96 by
// default; the DPI tests set it.
void SetScreenDpi(int dpi);
int ScreenDpi();

// The calls made on a DC, one line each ("FillRect 0,0,10,10 #ff0000",
// "TextOutW 4,4 \"Name:\"", ...), for tests that check what was drawn.
std::vector<std::string> CallLog(HDC hdc);

// Paints the window (and its visible children, parents first) into its
// top-level surface and writes that surface as a PNG. False when the window
// does not exist or the file cannot be written.
bool RenderWindow(HWND hwnd, const std::string& pngPath);
// The same picture as PNG bytes in *png; the cut-text report names it name.
bool RenderWindowPng(HWND hwnd, std::string* png, const std::string& name);
// The same, into memory: BGRA rows of the window's rectangle (its frame
// and caption included for top-level windows with a caption).
bool RenderWindowPixels(HWND hwnd, int* width, int* height, std::vector<std::uint32_t>* pixels);

// The texts of the window's visible statics, buttons and combo box items
// (its children's and theirs) that do not fit the room their control gives
// them with its font, one line each: "<id> <kind> \"<text>\" needs ...".
std::vector<std::string> CutTexts(HWND hwnd);

// The lines DrawTextW lays text out in, in a rectangle `width` pixels wide
// with the DC's font, under format's DT_SINGLELINE, DT_WORDBREAK and
// DT_NOPREFIX.
std::vector<std::u16string> TextLines(HDC hdc, std::u16string_view text, int width, UINT format);

// A bitmap from a packed DIB: BITMAPINFOHEADER (or a longer header), its
// colour table, and the pixel rows at bitsOffset from data (0: right after
// the colour table). Uncompressed 1, 4, 8, 24 and 32 bits only; null when a
// header, the table or the rows would lie past size bytes.
HBITMAP BitmapFromPackedDib(const unsigned char* data, std::size_t size, std::size_t bitsOffset);

// The pixel of a bitmap (for tests), 0x00RRGGBB.
bool BitmapPixel(HBITMAP bitmap, int x, int y, COLORREF* color);

}  // namespace kov::gdi
