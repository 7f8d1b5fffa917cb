// Small models registered by the core tests. They own a generator that only
// reports its language, and no DEVMODE object (the shared null one answers).
#pragma once

#include <atomic>
#include <fstream>
#include <string>

#include "core/command/command_set_base.h"
#include "core/printer/printer.h"

class ReportingGenerator : public CCommandSetBase {
 public:
  ReportingGenerator(BYTE type, DWORD fonts) : m_type(type), m_fonts(fonts) {}
  BYTE GetCommandSetType() const override { return m_type; }
  DWORD GetDeviceFontNumber() const override { return m_fonts; }

 private:
  BYTE m_type;
  DWORD m_fonts;
};

class TestModel : public CPrinterImplBase {
 public:
  // language 1 or 2; the generator reports `generatorFonts` resident fonts.
  TestModel(int language, DWORD generatorFonts) {
    m_pCommandSet = new ReportingGenerator(static_cast<BYTE>(language), generatorFonts);
    SetCapabilityDefaults(language);
    ++s_live;
  }
  ~TestModel() override {
    --s_live;
    if (s_deathMarker[0] != '\0') std::ofstream(s_deathMarker, std::ios::app) << "deleted\n";
  }
  static inline std::atomic<int> s_live{0};
  // When set, every destruction appends a line to this file (for checks that
  // run after a child process has exited).
  // Trivially destructible: it is read during the exit-time teardown.
  static inline char s_deathMarker[512] = {};
};

inline constexpr char16_t kTestModelKOVZ[] = u"CORE-TEST(KOVZ)";
inline constexpr char16_t kTestModelKOVA[] = u"CORE-TEST(KOVA)";
