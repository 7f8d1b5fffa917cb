// A machine with printer "P" of a KOVZ model, its printer object bound to a
// handed-over DEVMODE, and a stand-in for the spooler's DeviceCapabilitiesW
// that answers a list of papers the test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcodeui/paper/paper_record.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"

namespace paper_test {

inline constexpr char16_t kModel[] = u"TLX-R102(KOVZ)";

struct Paper {
  std::u16string name;
  POINTL size;  // 0.1 mm
  WORD id;
};

// The papers the capabilities stand-in reports, and its count answer.
struct CapabilityAnswers {
  std::vector<Paper> papers;
  int countOverride = 0;  // non-zero: the answer to the count query
  int calls = 0;
};

inline CapabilityAnswers& Answers() {
  static CapabilityAnswers answers;
  return answers;
}

inline int Capabilities(LPCWSTR device, LPCWSTR, WORD capability, LPWSTR output, const DEVMODEW*) {
  CapabilityAnswers& a = Answers();
  ++a.calls;
  if (device == nullptr || std::u16string(device) != u"P") return -1;
  const int n = static_cast<int>(a.papers.size());
  if (output == nullptr) return a.countOverride != 0 ? a.countOverride : n;
  auto* bytes = reinterpret_cast<BYTE*>(output);
  for (int i = 0; i < n; ++i) {
    const Paper& p = a.papers[static_cast<std::size_t>(i)];
    if (capability == DC_PAPERNAMES) {
      // A 64-unit slot, not terminated when the name fills it.
      const std::size_t units = std::min<std::size_t>(p.name.size(), kPaperNameSlot);
      std::memcpy(bytes + i * kPaperNameSlot * 2, p.name.data(), units * 2);
    } else if (capability == DC_PAPERSIZE) {
      std::memcpy(bytes + i * sizeof(POINTL), &p.size, sizeof(POINTL));
    } else if (capability == DC_PAPERS) {
      std::memcpy(bytes + i * sizeof(WORD), &p.id, sizeof(WORD));
    } else {
      return -1;
    }
  }
  return n;
}

// The stand-in as printer "P"'s UI side answers the spooler: the entries
// into a buffer of its own, sized by the papers it has.
inline int AnswerInto(WORD capability, std::vector<BYTE>* output) {
  if (output == nullptr) return Capabilities(u"P", nullptr, capability, nullptr, nullptr);
  output->assign((Answers().papers.size() + 1) * kPaperNameSlot * 2, 0);
  return Capabilities(u"P", nullptr, capability, reinterpret_cast<LPWSTR>(output->data()), nullptr);
}

class PaperMachine : public ::testing::Test {
 protected:
  // The printer's stored default paper is defaultPaper.
  void Install(SHORT defaultPaper) {
    Answers() = CapabilityAnswers();
    kov::ResetFormCallsForTesting();
    DEVMODEW stored{};
    stored.dmSize = sizeof(DEVMODEW);
    stored.dmSpecVersion = DM_SPECVERSION;
    stored.dmFields = DM_PAPERSIZE;
    stored.dmPaperSize = defaultPaper;
    ASSERT_TRUE(kov::AddTestPrinter(u"P", kModel, u"USB001", kov::MakeDevMode(stored, nullptr, 0)));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &handle, nullptr));
    printer = GetPrinterHandle(u"P", kModel);
    ASSERT_NE(printer, nullptr);
    ASSERT_FALSE(printer->Impl()->IsNull());
    privateDM.assign(static_cast<std::size_t>(printer->GetDevModeSize()), 0);
    printer->SetDefaultDevMode(privateDM.data());
    publicDM.dmSize = sizeof(DEVMODEW);
    publicDM.dmSpecVersion = DM_SPECVERSION;
    publicDM.dmDriverExtra = static_cast<WORD>(privateDM.size());
    printer->InitDataPublicDM(&publicDM);
    printer->InitDataPrivateDM(privateDM.data());
  }
  void TearDown() override {
    if (printer != nullptr) DeletePrinterHandle(printer);
    if (handle != nullptr) ClosePrinter(handle);
    kov::ResetFormCallsForTesting();
  }

  void SetShort(int id, SHORT value) { ASSERT_EQ(printer->SetPropertyData(id, &value, 0), 0) << id; }
  SHORT GetShort(int id) {
    SHORT v = 0;
    printer->GetPropertyData(id, &v, 0);
    return v;
  }
  DWORD GetDword(int id) {
    DWORD v = 0;
    printer->GetPropertyData(id, &v, 0);
    return v;
  }

  kov::TestMachineRoot machine;
  HANDLE handle = nullptr;
  CPrinter* printer = nullptr;
  DEVMODEW publicDM{};
  std::vector<BYTE> privateDM;
};

inline PaperRecord Record(const std::u16string& name, int width, int height, int left = 0,
                          int top = 0, int right = 0, int bottom = 0, WORD id = 0,
                          DWORD flags = FORM_USER) {
  PaperRecord r{};
  SetPaperName(r, name);
  r.width = width;
  r.height = height;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  r.paperId = id;
  r.formFlags = flags;
  return r;
}

}  // namespace paper_test
