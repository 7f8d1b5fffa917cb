// The driver's data files: one small file per model family, in the shape of
// Unidrv's GPD files, read here and nowhere else (the host's Unidrv stand-in,
// the UI plug-in's device capabilities and option bridge, the installer).
//
// Format, line by line (the files live in core/models/gpd/, see its README):
//
//   *% any comment
//   *ModelName: "TLX-R102(KOVZ)"          one line per model the file serves
//   *ModelDPI: 300                         the resolution of the model just
//                                          named (100 to 1200); 203 without it
//   *Feature: ColorMode                    a feature, its block in braces
//   {
//       *Name: "Colour mode"               the feature's display name
//       *DefaultOption: Option2            the option selected by default
//       *Option: Option1                   an option, its block in braces
//       {
//           *Name: "Monochrome"            the option's display name
//           *DevBPP: 1                     further attributes: "*Key: value"
//           *IPCallbackID: 1
//       }
//   }
//
// One entry a line; braces stand alone on their lines; blank lines and "*%"
// comments anywhere; a value in double quotes loses its quotes. Keywords are case-sensitive, as Unidrv's. The options of "ColorMode",
// "Halftone", "SpotOption" and "Orientation" are named "Option" followed by
// their number counted from 1 (the plug-ins read the number back from the
// name). Required features and attributes:
//
//   ColorMode    each option: *DevBPP 1, 8 or 24 (the band's bits a dot) and
//                *IPCallbackID 1, 2 or 3 (the image callback id Unidrv hands
//                the plug-in with such a band: 1 one bit, 2 8-bit gray, 3
//                24-bit colour)
//   Halftone, SpotOption, Orientation    options only
//   PaperSize    each option: *OptionID (the DEVMODE paper number, 257 to
//                32767: 256 is the user-defined paper) and
//                *PageDimensions: PAIR(width, length) in 0.1 mm
//
// Every feature has a *DefaultOption that names one of its options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

struct GpdAttribute {
  std::string key;    // without the '*'
  std::string value;  // quotes removed
};

struct GpdOption {
  std::string keyword;  // "Option1"
  std::string name;     // display name ("" when the file gives none)
  std::vector<GpdAttribute> attributes;
  int line = 0;         // where its *Option stands, for messages
  // The attribute's value, or nullptr.
  const std::string* Value(std::string_view key) const;
};

struct GpdFeature {
  std::string keyword;  // "ColorMode"
  std::string name;
  std::string defaultOption;
  std::vector<GpdOption> options;
  int line = 0;
  // Index of the option with this keyword, or -1.
  int IndexOf(std::string_view optionKeyword) const;
  const GpdOption& Default() const { return options[static_cast<size_t>(IndexOf(defaultOption))]; }
};

// A colour mode: the band Unidrv renders and hands over in it.
struct GpdColorMode {
  std::string keyword;
  int bitsPerPixel = 1;  // 1, 8 or 24
  uint32_t callbackId = 1;
};

// A paper of the PaperSize feature.
struct GpdPaper {
  std::string keyword;
  std::string name;
  uint16_t id = 0;      // DEVMODE dmPaperSize
  int32_t width = 0;    // 0.1 mm
  int32_t length = 0;   // 0.1 mm
};

struct GpdFile {
  std::vector<std::string> models;   // *ModelName lines, in file order
  std::vector<int> resolutions;      // each model's dots an inch, as models
  std::vector<GpdFeature> features;  // in file order

  const GpdFeature* Feature(std::string_view keyword) const;
  bool ServesModel(std::u16string_view model) const;
  // The model's resolution (the dpi its printer prints at), or 0 when the
  // file does not serve the model.
  int ModelResolution(std::u16string_view model) const;
  // The colour modes in option order (checked when the file was read).
  std::vector<GpdColorMode> ColorModes() const;
  // The papers in option order, and the default one.
  std::vector<GpdPaper> Papers() const;
  GpdPaper DefaultPaper() const;
};

// Reads a data file's text. On failure: nullopt and *error set to
// "<fileName>:<line>: <what is wrong>".
std::optional<GpdFile> ParseGpdText(std::string_view text, std::string_view fileName,
                                    std::string* error);
// The same from a file on the host (a path, not a Windows path).
std::optional<GpdFile> ReadGpdFile(const std::string& hostPath, std::string* error);

// The data file among hostPaths that serves model, or "" (none, or a file
// that cannot be read: *error says which); *parsed, when given, gets that
// file as read.
std::string FindModelDataFile(const std::vector<std::string>& hostPaths, std::u16string_view model,
                              std::string* error, std::optional<GpdFile>* parsed = nullptr);

// The option number a name "Option<n>" carries (n from 1), or 0.
int GpdOptionNumber(std::string_view optionKeyword);

}  // namespace kov
