// A print job for the host: the printer, the document settings, property
// overrides, and the pages (a page image and text runs in device fonts), read
// from a job INI file. Errors name the file, section and key.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/host_io.h"

namespace kovhost {

class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws JobError (naming where) when name breaks the rule for printer
// names: at most 220 characters, none of ',', '\', '/', '!' or a control
// character.
void CheckPrinterName(const std::u16string& name, const std::string& where);

// A page band as Unidrv hands it over: rows top first, each padded to 4 bytes.
// 1-bit: a set bit is white; 8-bit: one gray byte a dot (0 black); 24-bit:
// red, green, blue per dot.
struct BandImage {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 1;
  // The rows (RowsBytes()), then kHeaderRoom bytes more: the band's buffer
  // has room past its rows for a BMP file's headers, so a plug-in that needs
  // the band as a BMP file image can make it in place.
  kov::detail::FileBytes bits;
  static constexpr size_t kHeaderRoom = 54;
  uint32_t Stride() const { return (static_cast<uint32_t>(width) * bitCount + 31) / 32 * 4; }
  size_t RowsBytes() const { return size_t{Stride()} * static_cast<size_t>(height); }
};

// A BMP file as loaded from disk: 1-bit images stay 1-bit, 4 and 8-bit
// palette images become 8-bit gray, 24 and 32-bit images 24-bit colour (a
// 32-bit image's alpha composited on white).
struct SourceImage {
  std::string path;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;
  // Rows of RowBytes() bytes, row y at Row(y) (top row 0). 1-bit images:
  // packed dots, first dot in the high bit, a set bit white (the palette
  // entry's luminance at least 128), the bits past the width set; they are
  // the file's own rows, changed in place, and go to a 1-bit band row by row.
  // 8-bit images: one gray byte a pixel (the palette entry's luminance).
  // 24-bit images: red-green-blue triples; a 24-bit file's rows are its own,
  // their blue and red exchanged in place.
  kov::detail::FileBytes pixels;
  size_t firstRow = 0;  // offset of row 0 in pixels
  int64_t rowStep = 0;  // from one row to the next (negative for a bottom-up file)
  size_t RowBytes() const {
    size_t w = static_cast<size_t>(width);
    return bitCount == 1 ? (w + 7) / 8 : bitCount == 24 ? w * 3 : w;
  }
  const uint8_t* Row(int32_t y) const {
    return pixels.data() + static_cast<int64_t>(firstRow) + rowStep * y;
  }
};

struct TextRun {
  int32_t x = 0;
  int32_t y = 0;
  int32_t height = 0;
  std::u16string face;  // a face name the plug-in reports, "@<number>" for a face id, or
                        // "*<name>" for an application (TrueType) font Unidrv draws itself
  std::u16string text;
  std::string key;      // "TextK" for messages
};

struct PageContents {
  int number = 0;       // N of [PageN]
  bool hasImage = false;
  // The page image. A job file gives only its headers (path, size, bits):
  // the pixels are loaded when the page prints (LoadPageImage), so a job
  // holds one page's image at a time whatever its page count.
  SourceImage image;
  std::string imageWhere;  // file, section and key of Image=, for messages
  int32_t imageX = 0;   // where the image's top-left corner lies on the page (dots)
  int32_t imageY = 0;
  std::vector<TextRun> texts;
};

// One [Settings] entry: a property id, the table index, and its value text.
struct SettingOverride {
  int id = 0;
  int index = 0;
  std::string key;
  std::string value;
};

// A setting's key as [Settings] and kovui take it: "PIDX_name", "PIDX_name[3]",
// "2000" or "2000[3]" into out's id and index. Throws JobError starting with
// where; a mistyped name is answered with the closest names.
void ParseSettingKey(const std::string& key, const std::string& where, SettingOverride* out);

struct JobContents {
  std::string file;                   // the job file, for messages
  std::u16string printerName = u"KOV Label Printer";
  std::u16string model;               // [Printer] Driver=
  std::u16string driverName;          // registered driver name; the model when not given
  std::u16string portName = u"LPT1:";  // [Printer] Port=; a local port every machine has
  std::u16string documentName = u"kovprint job";
  int resolution = 203;                // until the printer's is taken (TakePrinterResolution)
  bool resolutionGiven = false;       // [Document] named the resolution
  int orientation = 1;                // 1 portrait, 2 landscape
  int copies = 1;
  bool copiesGiven = false;           // [Document] named the copies
  double paperWidthMm = 100.0;
  double paperLengthMm = 150.0;
  bool paperGiven = false;            // [Document] named a paper width or length
  // The paper's DEVMODE id and form name: the user-defined paper, unless the
  // job prints on a paper the printer's preferences chose.
  int paperId = 256;
  std::u16string formName = u"User defined";
  std::map<std::string, int> gpdOptions;  // feature keyword -> option number
  std::vector<SettingOverride> settings;
  std::vector<PageContents> pages;
  // What the job asks for that will not be printed (one line each, naming
  // the file, section and key), found while reading it.
  std::vector<std::string> warnings;

  // Page size in dots, portrait (GDI's printable area).
  int32_t PaperWidthDots() const;
  int32_t PaperLengthDots() const;
};

// Where the job's model comes from: [Printer] Driver= (required), or, for a
// job printed on a printer the machine has, the printer (Driver= optional,
// and checked against the printer when given).
enum class ModelSource { kJob, kJobOrPrinter };

// The job's resolution once its printer's is known: a job that names none
// prints at the printer's, one that names another is refused (JobError
// naming the model's), and the page is checked at it.
void TakePrinterResolution(JobContents* job, int printerResolution);

// The one rule for a resolution given from outside the printer: a job's
// [Document] Resolution=, and the DEVMODE's two resolutions
// (PIDX_iPrintQuality, PIDX_iYResolution) in kovui --set and a job's
// [Settings]. A printer prints at its model's resolution alone, so another
// is refused rather than stored and ignored. "" when dpi is modelDpi, else
// the allowed value in words: "600, the resolution of the model M".
std::string ResolutionRefusal(int64_t dpi, int modelDpi, const std::u16string& model);

// Reads and checks a job file (images are loaded too). Throws JobError.
JobContents ParseJobFile(const std::string& path, ModelSource source = ModelSource::kJob);
// The same from text; baseDir resolves relative image paths.
JobContents ParseJobText(const std::string& text, const std::string& fileName,
                     const std::string& baseDir, ModelSource source = ModelSource::kJob);

// Loads a BMP; throws JobError naming where (file, section, key) on failure.
// Only a regular file of at most 640 MiB is opened (without blocking).
SourceImage LoadBmp(const std::string& path, const std::string& where);
// Checks a BMP's headers against its size and gives path, size and bits
// without the pixels; the same errors as LoadBmp.
SourceImage ReadBmpHeader(const std::string& path, const std::string& where);

// The page band of a page in the band depth the colour mode declares (1, 8
// or 24 bits): the image placed on a white page of the given size. An image
// of another depth is converted as Unidrv renders it into such a band: a
// colour dot's gray is (299 red + 587 green + 114 blue) / 1000; a gray dot
// goes into a 1-bit band black when its gray is below 128; 1-bit dots are 0
// or 255.
BandImage MakeBand(const PageContents& page, int32_t width, int32_t height, uint16_t bitCount);
// The same with the page's image given apart (loaded for the page).
BandImage MakeBand(const PageContents& page, const SourceImage& image, int32_t width, int32_t height,
                   uint16_t bitCount);
// The same for an image no later page uses: where its rows lie in its buffer
// as the band's do (a 24-bit image covering a 24-bit band exactly), the band
// takes the buffer instead of a copy, and the image is left without pixels.
BandImage MakeBandTakingImage(const PageContents& page, SourceImage* image, int32_t width,
                              int32_t height, uint16_t bitCount);

// The job file's text as UTF-8: UTF-8 as it is (a byte-order mark dropped),
// UTF-16 with a byte-order mark converted. Throws JobError for UTF-16
// without a byte-order mark and for NUL bytes.
std::string DecodeJobText(const std::string& bytes, const std::string& file);

// "job.ini: [Page1] Text3": where an error or a warning about a job file
// points (the key left out when empty).
std::string JobPlace(const std::string& file, const std::string& section, const std::string& key);

// For a process that prints one job and ends (kovprint), where a spooler is
// a long-lived process whose heap is in use already: freed page buffers stay
// in the heap for the next one instead of going back to the system, and
// PrefaultHeap grows the heap with its pages present. Without it,
// PrefaultHeap does nothing. Only the speed changes.
void KeepHeapWarm();
// Makes about bytes of heap present in one call instead of a page fault at
// each first touch: a page image's buffers are hundreds of pages, and on a
// virtual machine those faults cost more than the work done in the buffers.
void PrefaultHeap(uint64_t bytes);

// A value from outside as messages echo it: at most 80 characters (whole
// UTF-8 sequences), then "..." and the full length.
std::string EchoValue(const std::string& value);

// Property id of a "PIDX_..." name, or 0.
int PropertyIdByName(const std::string& name);

}  // namespace kovhost
