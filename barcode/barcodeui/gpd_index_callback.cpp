// The option bridge callback: reads and selects a GPD feature's option for
// the printer core, through Unidrv's core helper, its UI services, or the
// OPTITEMs of the sheet. It works on a zeroed copy of the caller's request
// and copies at most the record's own size in and out.
#include "barcode/barcodeui/gpd_index_callback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcodeui/no_throw.h"
#include "barcode/barcodeui/oem_ui.h"
#include "platform/base/strings.h"

namespace {

// GPD options are named "Option" followed by their number, counted from 1.
constexpr char kOptionPrefix[] = "Option";
constexpr std::size_t kOptionPrefixLength = sizeof(kOptionPrefix) - 1;

// A name pointer holds a text, not a resource id, when its high word is set.
bool IsText(const WCHAR* name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) != 0; }

bool Contains(const WCHAR* text, const std::u16string& keyword) {
  if (!IsText(text)) return false;
  return std::u16string_view(text).find(keyword) != std::u16string_view::npos;
}

std::u16string Widen(const char* text) {
  if (text == nullptr) return std::u16string();
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), units);
  out.resize(static_cast<std::size_t>(units - 1));
  return out;
}

std::string Narrow(const WCHAR* text) { return IsText(text) ? kov::Utf16ToAnsi(text) : std::string(); }

// Format 1: the text and its terminator into the caller's buffer.
int CopyText(GPDIndexRequest* request, const std::string& text) {
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (request->pcbNeeded != nullptr) *request->pcbNeeded = needed;
  if (needed > request->cbBuffer) return kGPDBufferTooSmall;
  char* buffer = reinterpret_cast<char*>(request->option);
  if (buffer == nullptr) return kGPDMissingArgument;
  std::memset(buffer, 0, needed);
  std::memcpy(buffer, text.c_str(), text.size());
  return kGPDDone;
}

// The OPTITEMs Unidrv handed over with the current sheet.
const OEMCUIPPARAM* KeptParam(const COemUI* ui) {
  if (ui->m_documentSheet.pOemCUIPParam != nullptr) return ui->m_documentSheet.pOemCUIPParam;
  return ui->m_deviceSheet.pOemCUIPParam;
}

// The request's copy-in and copy-out length: the smaller of what the caller
// says its record holds and this record's own size. The 64-bit record is 40
// bytes with the option at offset 32, so the whole record must travel.
std::size_t CopyLength(const GPDIndexRequest* request) {
  return std::min<std::size_t>(request->cbSize, sizeof(GPDIndexRequest));
}

// Step 5 of a read: the OPTITEM's selection. Answers the result, or -1 when
// the result must reach the caller without the record being written back.
int ReadFromOptItem(const COemUI* ui, GPDIndexRequest* local, bool* writeBack) {
  *writeBack = false;
  if (KeptParam(ui) == nullptr) return kGPDNoItemOrRefused;
  const OPTITEM* item = FindOptItem(ui, local);
  if (item == nullptr) return kGPDNoItemOrRefused;
  if (local->format == kOptionAsNumber) {
    local->option = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(item->Sel) + 1);
    *writeBack = true;
    return kGPDDone;
  }
  if (local->format != kOptionAsText) return kGPDUnsupported;
  const OPTTYPE* type = item->pOptType;
  if (item->Sel < 0 || item->Sel >= type->Count) return kGPDNoItemOrRefused;
  const std::string text = Narrow(type->pOptParam[item->Sel].pData);
  const int result = CopyText(local, text);
  if (result == kGPDMissingArgument) return result;
  *writeBack = true;
  return result;
}

int Read(COemUI* ui, GPDIndexRequest* request) {
  GPDIndexRequest local{};
  std::memcpy(&local, request, CopyLength(request));
  if (local.format != kOptionAsNumber && local.option == 0) return kGPDMissingArgument;

  int result = kGPDDone;
  bool answered = false;
  if (ui->m_pCoreHelper != nullptr && local.selector == kSelectByKeyword) {
    PCSTR text = nullptr;
    if (SUCCEEDED(ui->m_pCoreHelper->GetOption(nullptr, 0, local.feature, &text))) {
      result = ParseOption(&local, text != nullptr ? text : "");
      if (local.format == kOptionAsNumber && result == kGPDNotAnOption) {
        // An option without a number in its keyword: its place in Unidrv's
        // list, found by the very pointer GetOption answered.
        PCSTR* options = nullptr;
        DWORD count = 0;
        if (SUCCEEDED(ui->m_pCoreHelper->EnumOptions(local.feature, &options, &count)) &&
            options != nullptr) {
          for (DWORD i = 0; i < count; ++i) {
            if (options[i] != text) continue;
            local.option = i + 1;
            result = kGPDDone;
            break;
          }
        }
      }
      answered = true;
    }
  }
  if (!answered && local.selector == kSelectByKeyword) {
    // Unidrv's UI services; a missing service interface falls to the items.
    if (ui->m_pUIObj == nullptr) return kGPDMissingArgument;
    if (ui->m_pDriverUI != nullptr) {
      DWORD needed = 0, returned = 0;
      if (ui->m_pDriverUI->DrvGetDriverSetting(ui->m_pUIObj, local.feature, nullptr, 0, &needed,
                                               &returned) &&
          needed > 0) {
        std::vector<char> buffer(needed + 1, '\0');
        ui->m_pDriverUI->DrvGetDriverSetting(ui->m_pUIObj, local.feature, buffer.data(), needed,
                                             &needed, &returned);
        result = ParseOption(&local, buffer.data());
        answered = true;
      }
    }
  }
  if (!answered) {
    bool writeBack = false;
    result = ReadFromOptItem(ui, &local, &writeBack);
    if (!writeBack) return result;
  }
  std::memcpy(request, &local, CopyLength(request));
  return result;
}

int Select(COemUI* ui, GPDIndexRequest* request) {
  GPDIndexRequest local{};
  std::memcpy(&local, request, CopyLength(request));

  if (ui->m_pCoreHelper != nullptr && local.selector == kSelectByKeyword) {
    if (local.format == kOptionAsText) {
      PRINT_FEATURE_OPTION pair{local.feature, reinterpret_cast<PCSTR>(local.option)};
      DWORD written = 0, result = 0;
      ui->m_pCoreHelper->SetOptions(nullptr, 0, TRUE, &pair, 1, &written, &result);
      return kGPDDone;
    }
    if (local.format != kOptionAsNumber) return kGPDUnsupported;
    PCSTR* features = nullptr;
    DWORD featureCount = 0;
    bool known = false;
    if (local.feature != nullptr &&
        SUCCEEDED(ui->m_pCoreHelper->EnumFeatures(&features, &featureCount)) &&
        features != nullptr) {
      for (DWORD i = 0; i < featureCount && !known; ++i)
        known = features[i] != nullptr && std::strcmp(features[i], local.feature) == 0;
    }
    if (known) {
      PCSTR* options = nullptr;
      DWORD count = 0;
      if (FAILED(ui->m_pCoreHelper->EnumOptions(local.feature, &options, &count)) ||
          options == nullptr)
        count = 0;
      if (local.option >= count) return kGPDOptionOutOfRange;
      PRINT_FEATURE_OPTION pair{local.feature, options[local.option]};
      DWORD written = 0, result = 0;
      ui->m_pCoreHelper->SetOptions(nullptr, 0, TRUE, &pair, 1, &written, &result);
      return kGPDDone;
    }
  }

  // The OPTITEM of the sheet, changed and handed back to Unidrv.
  if (ui->m_pUIObj == nullptr) return kGPDMissingArgument;
  if (local.format != kOptionAsNumber) return kGPDUnsupported;
  if (KeptParam(ui) == nullptr) return kGPDNoItemToSelect;
  OPTITEM* item = FindOptItem(ui, &local);
  if (item == nullptr) return kGPDNoItemToSelect;
  if (local.option >= item->pOptType->Count) return kGPDOptionOutOfRange;
  // Without Unidrv's UI services nobody would take the change: leave the item.
  if (ui->m_pDriverUI == nullptr) return kGPDNoItemOrRefused;
  item->Sel = static_cast<LONG>(local.option);
  item->Flags |= OPTIF_CHANGED;
  item->pOptType->Flags = OPTTF_TYPE_DISABLED;  // Unidrv's own control is greyed
  return ui->m_pDriverUI->DrvUpdateUISetting(ui->m_pUIObj, item, 0, OEMCUIP_DOCPROP)
             ? kGPDDone
             : kGPDNoItemOrRefused;
}

}  // namespace

int ParseOption(GPDIndexRequest* request, const char* text) {
  if (text == nullptr) text = "";
  if (request->format == kOptionAsNumber) {
    if (std::strstr(text, kOptionPrefix) == nullptr) {
      request->option = 0;
      return kGPDNotAnOption;
    }
    // The number follows the first six characters, as the keywords are built.
    const std::size_t length = std::strlen(text);
    const char* digits = length >= kOptionPrefixLength ? text + kOptionPrefixLength : "";
    request->option = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(std::atoi(digits)));
    return kGPDDone;
  }
  if (request->format == kOptionAsText) return CopyText(request, text);
  return kGPDUnsupported;
}

POPTITEM FindOptItem(const COemUI* context, const GPDIndexRequest* request) {
  if (context == nullptr || request == nullptr) return nullptr;
  const OEMCUIPPARAM* param = KeptParam(context);
  if (param == nullptr || param->pDrvOptItems == nullptr || request->feature == nullptr)
    return nullptr;
  const std::u16string keyword =
      request->selector <= kSelectByOptionText ? Widen(request->feature) : std::u16string();
  const BYTE id = static_cast<BYTE>(request->feature[0]);
  for (DWORD i = 0; i < param->cDrvOptItems; ++i) {
    OPTITEM* item = &param->pDrvOptItems[i];
    const OPTTYPE* type = item->pOptType;
    if (type == nullptr || type->pOptParam == nullptr) continue;
    if (request->typeFilter != kAnyOptType && type->Type != request->typeFilter) continue;
    bool match = false;
    switch (request->selector) {
      case kSelectByKeyword: match = Contains(item->pName, keyword); break;
      case kSelectByOptionText:
        match = type->Count != 0 && Contains(type->pOptParam[0].pData, keyword);
        break;
      case kSelectByDMPubID: match = item->DMPubID == id; break;
      case kSelectByUserItemID: match = item->UserItemID == id; break;
      default: break;
    }
    if (match) return item;
  }
  return nullptr;
}

int OemUIGPDIndexCallback(void* context, GPDIndexRequest* request) {
  if (context == nullptr || request == nullptr) return kGPDMissingArgument;
  COemUI* ui = static_cast<COemUI*>(context);
  return NoThrow(int{kGPDMissingArgument},
                 [&] { return request->bSet == 0 ? Read(ui, request) : Select(ui, request); });
}
