// The paper list built from the printer's capabilities and the spooler's
// forms, and the paper choice written into the DEVMODE.
#include "barcode/barcodeui/paper/paper_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/kernel/process.h"
#include "platform/spooler/spooler.h"

namespace {

// Bytes of each capability buffer a paper: the name slot is the widest.
constexpr std::size_t kBytesPerPaper = 128;
// What the first level-2 size query is told the buffer holds, as the
// plug-in always did.
constexpr DWORD kPrinterInfoFirstGuess = 260;

// DM_PAPERLENGTH | DM_PAPERWIDTH: the user-defined paper's own size fields.
constexpr DWORD kPaperSizeFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
// Bytes of dmFormName: 32 UTF-16 units.
constexpr int kFormNameBytes = 64;

SHORT ReadShort(CPrinter& printer, int id) {
  SHORT value = 0;
  printer.GetPropertyData(id, &value, 0);
  return value;
}

DWORD ReadDword(CPrinter& printer, int id) {
  DWORD value = 0;
  printer.GetPropertyData(id, &value, 0);
  return value;
}

// The papers as the printer's capabilities report them.
struct Capabilities {
  int count = 0;
  std::vector<BYTE> names, sizes, ids;
  bool hasDefaultPaper = false;
  SHORT defaultPaper = 0;  // dmPaperSize of the printer's default DEVMODE
};

// One capability into a buffer of (count + 1) x 128 bytes; false unless it
// answers the same count.
bool FetchCapability(DeviceCapabilitiesProc capabilities, const PRINTER_INFO_2W& info, WORD which,
                     int count, std::vector<BYTE>& buffer) {
  buffer.assign((static_cast<std::size_t>(count) + 1) * kBytesPerPaper, 0);
  return capabilities(info.pPrinterName, info.pPortName, which,
                      reinterpret_cast<LPWSTR>(buffer.data()), nullptr) == count;
}

bool ReadCapabilities(HANDLE printer, DeviceCapabilitiesProc capabilities, Capabilities& caps) {
  const std::vector<BYTE> buffer = ReadPrinterInfo2(printer);
  if (buffer.empty() || capabilities == nullptr) return false;
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  caps.count = capabilities(info.pPrinterName, info.pPortName, DC_PAPERNAMES, nullptr, nullptr);
  // -1 (the capability failed) is read as no papers.
  if (caps.count <= 0) return false;
  // The buffers are sized by the count, and the capability fills all of
  // them: a count no printer can have (more papers than a DEVMODE's 16-bit
  // paper id tells apart) is a broken answer, not a list to allocate for.
  if (caps.count > kMostPapers) {
    const std::u16string line = u"Paper list: the printer reports " +
                                kov::Utf8ToUtf16(std::to_string(caps.count)) +
                                u" papers, more than a paper id can tell apart; none are listed\n";
    OutputDebugStringW(line.c_str());
    return false;
  }
  if (!FetchCapability(capabilities, info, DC_PAPERNAMES, caps.count, caps.names) ||
      !FetchCapability(capabilities, info, DC_PAPERSIZE, caps.count, caps.sizes) ||
      !FetchCapability(capabilities, info, DC_PAPERS, caps.count, caps.ids))
    return false;
  caps.hasDefaultPaper = info.pDevMode != nullptr;
  if (caps.hasDefaultPaper) caps.defaultPaper = info.pDevMode->dmPaperSize;
  return true;
}

// The i-th paper, before its form is looked at.
PaperRecord PaperAt(const Capabilities& caps, int i) {
  PaperRecord record{};
  const auto* slot =
      reinterpret_cast<const char16_t*>(caps.names.data()) + static_cast<std::size_t>(i) * kPaperNameSlot;
  SetPaperName(record, std::u16string_view(slot, kov::U16LenBounded(slot, kPaperNameSlot)));
  POINTL size;
  std::memcpy(&size, caps.sizes.data() + static_cast<std::size_t>(i) * sizeof(POINTL), sizeof size);
  record.width = size.x;
  record.height = size.y;
  std::memcpy(&record.paperId, caps.ids.data() + static_cast<std::size_t>(i) * sizeof(WORD),
              sizeof(WORD));
  return record;
}

// A paper the spooler has no form for shows the user paper size: the
// custom size of the private record unless the printer's default paper is the
// user-defined one, then the DEVMODE's own width and length. Without a default
// DEVMODE the custom size is read.
void UseUserPaperSize(CPrinter& printer, const Capabilities& caps, PaperRecord& record) {
  const bool defaultIsUser = caps.hasDefaultPaper && caps.defaultPaper == kUserDefinedPaperId;
  record.width = ReadShort(printer, defaultIsUser ? PIDX_iPaperWidth : PIDX_iCustomerPaperWidth);
  record.height = ReadShort(printer, defaultIsUser ? PIDX_iPaperLength : PIDX_iCustomerPaperHeight);
  record.left = record.top = record.right = record.bottom = 0;
  record.formFlags = kNoFormFlags;
}

}  // namespace

std::vector<BYTE> ReadPrinterInfo2(HANDLE printer) {
  DWORD needed = kPrinterInfoFirstGuess;
  GetPrinterW(printer, 2, nullptr, 0, &needed);  // asks the size: no buffer is never enough
  if (needed < sizeof(PRINTER_INFO_2W)) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  return buffer;
}

std::u16string PaperName(const PaperRecord& record) {
  return std::u16string(record.Name, kov::U16LenBounded(record.Name, std::size(record.Name)));
}

std::u16string PaperNameKey(std::u16string_view name) {
  WCHAR buffer[std::size(PaperRecord{}.Name) + 1] = {};
  std::copy_n(name.data(), std::min(kov::U16LenBounded(name.data(), name.size()), std::size(buffer) - 1),
              buffer);
  CharUpperW(buffer);
  return std::u16string(buffer);
}

bool SamePaperName(std::u16string_view a, std::u16string_view b) { return PaperNameKey(a) == PaperNameKey(b); }

void SetPaperName(PaperRecord& record, std::u16string_view name) {
  std::memset(record.Name, 0, sizeof record.Name);
  kov::U16CopyTruncated(record.Name, std::size(record.Name), name);
}

void FormToRecord(const FORM_INFO_1W& form, PaperRecord& record) {
  record.left = form.ImageableArea.left / 100;
  record.top = form.ImageableArea.top / 100;
  record.right = record.width - form.ImageableArea.right / 100;
  record.bottom = record.height - form.ImageableArea.bottom / 100;
  record.formFlags = form.Flags;
}

void RecordToForm(const PaperRecord& record, FORM_INFO_1W& form) {
  form.Size = {record.width * 100, record.height * 100};
  form.ImageableArea = {record.left * 100, record.top * 100,
                        record.width * 100 - record.right * 100,
                        record.height * 100 - record.bottom * 100};
}

bool ReadSpoolerForm(HANDLE printer, std::u16string_view formName, SpoolerForm& form) {
  std::u16string name(formName);
  DWORD needed = 0;
  // The size query must fail for want of room; anything else is no form.
  if (GetFormW(printer, name.data(), 1, nullptr, 0, &needed) ||
      GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) || needed < sizeof(FORM_INFO_1W))
    return false;
  std::vector<BYTE> buffer(needed);
  if (!GetFormW(printer, name.data(), 1, buffer.data(), needed, &needed)) return false;
  const auto& info = *reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  form.info = info;
  form.name = info.pName != nullptr ? std::u16string(info.pName) : std::u16string();
  form.info.pName = form.name.data();
  return true;
}

bool ReadSpoolerForms(HANDLE printer, std::map<std::u16string, FORM_INFO_1W>& forms) {
  forms.clear();
  DWORD needed = 0, returned = 0;
  // The size query must fail for want of room; anything else is no list.
  if (EnumFormsW(printer, 1, nullptr, 0, &needed, &returned) ||
      GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER))
    return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned)) return false;
  if (static_cast<std::size_t>(returned) > buffer.size() / sizeof(FORM_INFO_1W)) return false;
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    if (info[i].pName == nullptr) continue;
    FORM_INFO_1W form = info[i];
    form.pName = nullptr;  // the name lives in the buffer, gone on return
    forms.emplace(PaperNameKey(info[i].pName), form);  // the first of a name, as a read by name
  }
  return true;
}

void ReadPrinterPapers(HANDLE printer, CPrinter& printerObject, DeviceCapabilitiesProc capabilities,
                    PaperList& list) {
  list.clear();
  Capabilities caps;
  if (!ReadCapabilities(printer, capabilities, caps)) return;
  list.reserve(static_cast<std::size_t>(caps.count));
  // Every form is read once and each paper looks its name up: a form read
  // by name reads the whole forms store, so a read per paper would cost the
  // square of the papers (thousands of imported forms took minutes). When
  // the forms cannot be listed, each paper's form is read by name.
  std::map<std::u16string, FORM_INFO_1W> forms;
  const bool listed = ReadSpoolerForms(printer, forms);
  for (int i = 0; i < caps.count; ++i) {
    PaperRecord record = PaperAt(caps, i);
    const FORM_INFO_1W* found = nullptr;
    SpoolerForm form;
    if (listed) {
      const auto it = forms.find(PaperNameKey(PaperName(record)));
      if (it != forms.end()) found = &it->second;
    } else if (ReadSpoolerForm(printer, PaperName(record), form)) {
      found = &form.info;
    }
    if (found != nullptr)
      FormToRecord(*found, record);
    else
      UseUserPaperSize(printerObject, caps, record);
    list.push_back(record);
  }
}

int WritePaperChoice(CPrinter& printerObject, const PaperRecord& record,
               const std::function<void()>& reportOk) {
  DWORD fields = ReadDword(printerObject, PIDX_dwFields);
  if (record.paperId == kUserDefinedPaperId)
    fields = (fields & ~DM_FORMNAME) | kPaperSizeFields;
  else
    fields = (fields & ~kPaperSizeFields) | DM_FORMNAME;

  // The first 32 units of the name: a name of 32 units or more fills the
  // field with no terminator, a shorter one is zero-padded.
  WCHAR formName[256] = {};
  kov::U16CopyTruncated(formName, std::size(formName), PaperName(record));
  printerObject.SetPropertyString(PIDX_strFormName, formName, kFormNameBytes, 0);

  SHORT paperId = static_cast<SHORT>(record.paperId);
  SHORT length = static_cast<SHORT>(record.height);
  SHORT width = static_cast<SHORT>(record.width);
  printerObject.SetPropertyData(PIDX_iPaperSize, &paperId, 0);
  printerObject.SetPropertyData(PIDX_iPaperLength, &length, 0);
  printerObject.SetPropertyData(PIDX_iPaperWidth, &width, 0);
  printerObject.SetPropertyData(PIDX_dwFields, &fields, 0);
  if (reportOk) reportOk();

  fields = ReadDword(printerObject, PIDX_dwFields) | DM_PAPERSIZE;
  printerObject.SetPropertyData(PIDX_dwFields, &fields, 0);
  if (reportOk) reportOk();
  return 1;
}
