// Creating, changing and deleting spooler forms for the custom paper dialog.
#include "barcode/barcodeui/paper/custom_paper_forms.h"

#include "barcode/barcodeui/paper/custom_paper_rules.h"
#include "platform/base/text.h"

namespace {

// The buffer of the first listing call: room for no form, so it asks the size.
constexpr DWORD kFirstEnumBytes = 32;

// A new name is refused when the user's locale reads it as a name in use.
// That comparison may see more names as one than upper-casing does (it
// gives no weight to what the locale ignores), which is the safe side for a
// refusal; a change looks its one form up by upper-cased names instead
// (SamePaperName), as the import does, so that it finds exactly that form.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

}  // namespace

std::vector<std::u16string> EnumFormNames(HANDLE printer) {
  std::vector<BYTE> buffer(kFirstEnumBytes);
  DWORD needed = 0, returned = 0;
  if (!EnumFormsW(printer, 1, buffer.data(), kFirstEnumBytes, &needed, &returned)) {
    if (GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) || needed == 0) return {};
    buffer.assign(needed, 0);
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned)) return {};
  }
  if (std::size_t{returned} * sizeof(FORM_INFO_1W) > buffer.size()) return {};
  std::vector<std::u16string> names;
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    names.emplace_back(forms[i].pName != nullptr ? forms[i].pName : u"");
  return names;
}

FormResult CreateForm(HANDLE printer, const PaperRecord& record,
                      const std::vector<std::u16string>& formNames) {
  const std::u16string name = PaperName(record);
  bool exists = SameName(name, kUserDefinedPaperName);
  for (const std::u16string& n : formNames) exists = exists || SameName(name, n);
  if (exists) return {false, kMsgAddFormNameExists};
  FORM_INFO_1W form{};
  RecordToForm(record, form);
  form.Flags = FORM_USER;
  std::u16string formName = name;
  form.pName = formName.data();
  if (!AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form))) return {false, kMsgAddFormFailed};
  return {true, nullptr};
}

FormResult ModifyForm(HANDLE printer, const PaperRecord& record,
                      const std::vector<std::u16string>& formNames) {
  const std::u16string name = PaperName(record);
  bool listed = false;
  for (const std::u16string& n : formNames) listed = listed || SamePaperName(n, name);
  if (!listed) return {false, nullptr};
  // The form is really read and changed: a size query that answers success
  // is not taken as a finished change.
  SpoolerForm form;
  if (!ReadSpoolerForm(printer, PaperName(record), form)) return {false, kMsgSetFormFailed};
  RecordToForm(record, form.info);
  if (!SetFormW(printer, form.name.data(), 1, reinterpret_cast<LPBYTE>(&form.info)))
    return {false, kMsgSetFormFailed};
  return {true, nullptr};
}

bool DeleteForm(HANDLE printer, std::u16string_view name) {
  std::u16string n(name);
  return DeleteFormW(printer, n.data()) != FALSE;
}
