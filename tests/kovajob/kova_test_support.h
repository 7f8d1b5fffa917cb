// Shared by the KOVA tests: a KOVA printer enabled through the plug-in's COM
// object, typed property writes, and the bytes the KOVA commands produce.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../barcodeuni/plugin_fixture.h"
#include "core/command/command_set_kova.h"
#include "core/printer/printer.h"

namespace kova_test {

constexpr char16_t kKovaModel[] = u"TLX-R102(KOVA)";

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A KOVA printer with an enabled PDEV (203 dpi, 812 x 1218 dots).
class KovaPrinter : public plugin_test::PluginFixture {
 public:
  explicit KovaPrinter(SHORT orientation = 1) : PluginFixture(kKovaModel) {
    PrepareDevMode(203, orientation);
    EXPECT_EQ(Enable(), S_OK);
  }
  template <class T>
  void Set(int id, T value, int index = 0) {
    ASSERT_EQ(oem->m_pPrinter->SetPropertyData(id, &value, index), 0) << "property " << id;
  }
  void SetText(int id, const std::string& text, int index = 0) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ASSERT_EQ(oem->m_pPrinter->SetPropertyString(id, buffer.data(),
                                                 static_cast<int>(buffer.size()), index),
              0)
        << "property " << id;
  }
  std::string Spooled() const { return Bytes(services.spooled); }
  void ClearSpool() { services.spooled.clear(); }
};

// What one KOVA command writes, from the command set itself.
class KovaBytes {
 public:
  template <class F>
  std::string operator()(F&& call) {
    captured_.clear();
    commands_.BindWriteSpoolBuf(this, &Capture);
    call(commands_);
    return captured_;
  }

 private:
  static LONG Capture(void* self, void* bytes, DWORD count) {
    static_cast<KovaBytes*>(self)->captured_.append(static_cast<const char*>(bytes), count);
    return static_cast<LONG>(count);
  }
  CCommandSet_KOVA commands_;
  std::string captured_;
};

}  // namespace kova_test
