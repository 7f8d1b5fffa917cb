// The model classes: one class per printer model, named after model and
// language, each a thin shell over its catalogue row (model_catalogue.h).
//
// A direct model builds everything from its row in CPrinterModelBase's
// constructor. A derived model runs its base model's constructor first (which
// creates the command generator, the DEVMODE object and its tables), then sets
// the language defaults again and writes its own row's capabilities over them,
// so its values are exactly its own row's; it creates no sub-objects of its own.
#pragma once

#include <string_view>

#include "core/models/model_catalogue.h"
#include "core/printer/printer_impl_base.h"

class CPrinterModelBase : public CPrinterImplBase {
 public:
  // Writes the row's default settings: the capability ids 34015..34019 into
  // this object, everything else through the value chain into the bound
  // private record; the two-inch paper straight into the DEVMODE object.
  // Every write's result is ignored; always 0. The record is not used.
  int ApplyModelDefaults(void* privateRecord) override;

  const ModelRow& Row() const { return *m_pRow; }

 protected:
  // Creates the sub-objects of the row's language and variant, then AdoptRow.
  explicit CPrinterModelBase(const ModelRow& row);
  // Language defaults, then the row's capability values over them; the row's
  // default settings are the ones ApplyModelDefaults writes from now on.
  void AdoptRow(const ModelRow& row);

 private:
  void CreateSubObjects(const ModelRow& row);
  // Writes one catalogue value from a variable of its id's width.
  int WriteCapability(const IdValue& value);
  int WriteSetting(const IdValue& value);

  const ModelRow* m_pRow;
};

// The model list in registration order. DIRECT(class, name) derives from
// CPrinterModelBase; DERIVED(class, base class, name) from another model.
// clang-format off
#define KOV_MODEL_LIST(DIRECT, DERIVED) \
  DIRECT(CPrinter_TLX_R102_KOVZ,              u"TLX-R102(KOVZ)") \
  DIRECT(CPrinter_TLX_R112_300DPI_KOVZ,       u"TLX-R112(300DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R112_203DPI_KOVZ,       u"TLX-R112(203DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R104_KOVZ,              u"TLX-R104(KOVZ)") \
  DIRECT(CPrinter_TLX_R105_KOVZ,              u"TLX-R105(KOVZ)") \
  DIRECT(CPrinter_TLX_R133_300DPI_KOVZ,       u"TLX-R133(300DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R133_203DPI_KOVZ,       u"TLX-R133(203DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R117_KOVZ,              u"TLX-R117(KOVZ)") \
  DIRECT(CPrinter_TLX_R118_KOVZ,              u"TLX-R118(KOVZ)") \
  DIRECT(CPrinter_TLX_R103_KOVZ,              u"TLX-R103(KOVZ)") \
  DIRECT(CPrinter_TLX_R110_KOVZ,              u"TLX-R110(KOVZ)") \
  DIRECT(CPrinter_TLX_R102Plus_KOVZ,          u"TLX-R102 Plus(KOVZ)") \
  DIRECT(CPrinter_TLX_R103Plus_KOVZ,          u"TLX-R103 Plus(KOVZ)") \
  DIRECT(CPrinter_TLX_R124_KOVZ,              u"TLX-R124(KOVZ)") \
  DIRECT(CPrinter_TLX_R124_PartialCut_KOVZ,   u"TLX-R124_PartialCut(KOVZ)") \
  DIRECT(CPrinter_TLX_R126_KOVZ,              u"TLX-R126(KOVZ)") \
  DERIVED(CPrinter_TLX_R132_KOVZ, CPrinter_TLX_R124_KOVZ, u"TLX-R132(KOVZ)") \
  DIRECT(CPrinter_TLX_R115_KOVZ,              u"TLX-R115(KOVZ)") \
  DIRECT(CPrinter_TLX_R120_KOVZ,              u"TLX-R120(KOVZ)") \
  DIRECT(CPrinter_TLX_R121_KOVZ,              u"TLX-R121(KOVZ)") \
  DIRECT(CPrinter_RQ301_KOVZ,                 u"RQ301") \
  DIRECT(CPrinter_RQ303_KOVZ,                 u"RQ303") \
  DIRECT(CPrinter_RQ304_KOVZ,                 u"RQ304") \
  DIRECT(CPrinter_TLX_R133_300DPI_OEM_KOVZ,   u"TLX-R135(300)(KOVZ)") \
  DIRECT(CPrinter_TLX_R133_203DPI_OEM_KOVZ,   u"TLX-R135(203)(KOVZ)") \
  DERIVED(CPrinter_RQ302_KOVZ, CPrinter_TLX_R106_KOVZ, u"RQ302") \
  DERIVED(CPrinter_RQ302_300_KOVZ, CPrinter_TLX_R107_KOVZ, u"RQ302(300)") \
  DIRECT(CPrinter_TLX_R125_KOVZ_SavePaper,    u"TLX-R125(KOVZ)") \
  DIRECT(CPrinter_TLX_R106_KOVZ,              u"TLX-R106(KOVZ)") \
  DIRECT(CPrinter_TLX_R106_SINGLE_KOVZ,       u"TLX-R106_SINGLE(KOVZ)") \
  DIRECT(CPrinter_TLX_R107_KOVZ,              u"TLX-R107(KOVZ)") \
  DIRECT(CPrinter_TLX_R101Plus_KOVZ,          u"TLX-R101 Plus(KOVZ)") \
  DIRECT(CPrinter_TLX_Bitmap_KOVZ,            u"TLX-Bitmap(KOVZ)") \
  DIRECT(CPrinter_TLX_Bitmap_KOVZ_80mm,       u"TLX-Bitmap-80mm(KOVZ)") \
  DIRECT(CPrinter_TLX_R130_KOVZ,              u"TLX-R130(KOVZ)") \
  DIRECT(CPrinter_TLX_R131_KOVZ,              u"TLX-R131(KOVZ)") \
  DIRECT(CPrinter_TLX_R110_OEM_KOVZ,          u"TLX-R110_OEM(KOVZ)") \
  DIRECT(CPrinter_TLX_R129_KOVZ,              u"TLX-R129(KOVZ)") \
  DIRECT(CPrinter_TLX_Bitmap_KOVZ_R122,       u"TLX-Bitmap-R122(KOVZ)") \
  DIRECT(CPrinter_TLX_Bitmap_KOVZ_R119,       u"TLX-Bitmap-R119(KOVZ)") \
  DIRECT(CPrinter_TLX_Bitmap_KOVZ_R116,       u"TLX-Bitmap-R116(KOVZ)") \
  DIRECT(CPrinter_TLX_R123_KOVZ,              u"TLX-R123(KOVZ)") \
  DIRECT(CPrinter_TLX_R108Plus_KOVZ,          u"TLX-R108 Plus(KOVZ)") \
  DIRECT(CPrinter_TLX_R110Plus_KOVZ,          u"TLX-R110 Plus(KOVZ)") \
  DIRECT(CPrinter_TLX_R120_KESP_KOVZ,         u"TLX-R120_KESP(KOVZ)") \
  DIRECT(CPrinter_TLX_R127_KOVZ,              u"TLX-R127(KOVZ)") \
  DERIVED(CPrinter_TLX_R128_KOVZ_QE, CPrinter_TLX_R124_KOVZ, u"TLX-R128(KOVZ)-QE") \
  DERIVED(CPrinter_TLX_R115_KOVZ_QE, CPrinter_TLX_R115_KOVZ, u"TLX-R115(KOVZ)-QE") \
  DERIVED(CPrinter_TLX_R113_300DPI_KOVZ, CPrinter_TLX_R112_300DPI_KOVZ, u"TLX-R113(300DPI)(KOVZ)") \
  DERIVED(CPrinter_TLX_R113_203DPI_KOVZ, CPrinter_TLX_R112_203DPI_KOVZ, u"TLX-R113(203DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R114_203DPI_KOVZ,       u"TLX-R114(203DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R114_300DPI_KOVZ,       u"TLX-R114(300DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R114_600DPI_KOVZ,       u"TLX-R114(600DPI)(KOVZ)") \
  DIRECT(CPrinter_TLX_R102_KOVA,              u"TLX-R102(KOVA)") \
  DIRECT(CPrinter_TLX_R105_KOVA,              u"TLX-R105(KOVA)") \
  DERIVED(CPrinter_TLX_R105_OEM_KOVA, CPrinter_TLX_R105_KOVA, u"TLX-R105_OEM(KOVA)") \
  DIRECT(CPrinter_TLX_R102Plus_KOVA,          u"TLX-R102 Plus(KOVA)") \
  DIRECT(CPrinter_TLX_R103Plus_KOVA,          u"TLX-R103 Plus(KOVA)") \
  DIRECT(CPrinter_TLX_R133_203DPI_KOVA,       u"TLX-R133(203DPI)(KOVA)") \
  DIRECT(CPrinter_TLX_R103_KOVA,              u"TLX-R103(KOVA)") \
  DIRECT(CPrinter_TLX_R104_KOVA,              u"TLX-R104(KOVA)") \
  DIRECT(CPrinter_TLX_R108_KOVA,              u"TLX-R108(KOVA)") \
  DIRECT(CPrinter_TLX_R110_KOVA,              u"TLX-R110(KOVA)") \
  DIRECT(CPrinter_TLX_R118_KOVA,              u"TLX-R118(KOVA)") \
  DIRECT(CPrinter_TLX_R117_KOVA,              u"TLX-R117(KOVA)") \
  DIRECT(CPrinter_TLX_R111_KOVA,              u"TLX-R111(KOVA)") \
  DERIVED(CPrinter_TLX_R111_OEM_KOVA, CPrinter_TLX_R111_KOVA, u"TLX-R111_OEM(KOVA)") \
  DIRECT(CPrinter_TLX_R109_KOVA,              u"TLX-R109(KOVA)") \
  DIRECT(CPrinter_TLX_R123_KOVA,              u"TLX-R123(KOVA)") \
  DIRECT(CPrinter_TLX_R120_KOVA,              u"TLX-R120(KOVA)") \
  DIRECT(CPrinter_TLX_R106_KOVA,              u"TLX-R106(KOVA)") \
  DIRECT(CPrinter_TLX_R107_KOVA,              u"TLX-R107(KOVA)") \
  DIRECT(CPrinter_TLX_R101Plus_KOVA,          u"TLX-R101 Plus(KOVA)") \
  DIRECT(CPrinter_TLX_R102Plus_RWO_KOVA,      u"RWO-P10 PLUS(KOVA)") \
  DIRECT(CPrinter_TLX_R103Plus_RWO_KOVA,      u"RWO-P20 PLUS(KOVA)") \
  DIRECT(CPrinter_TLX_R108_RWO_KOVA,          u"RWO-P30 PLUS(KOVA)") \
  DIRECT(CPrinter_TLX_R110_RWO_KOVA,          u"RWO-P40 PLUS(KOVA)")
// clang-format on

#define KOV_DECLARE_DIRECT_MODEL(Class, Name)                          \
  class Class : public CPrinterModelBase {                             \
   public:                                                             \
    static constexpr std::u16string_view kModelName = Name;            \
    Class() : CPrinterModelBase(FindModelRow(Name)) {}                 \
  };
#define KOV_DECLARE_DERIVED_MODEL(Class, Base, Name)                   \
  class Class : public Base {                                          \
   public:                                                             \
    static constexpr std::u16string_view kModelName = Name;            \
    static_assert(FindModelRow(Name).commandSet ==                     \
                  FindModelRow(Base::kModelName).commandSet);          \
    static_assert(FindModelRow(Name).barcodeTable ==                   \
                  FindModelRow(Base::kModelName).barcodeTable);        \
    Class() { AdoptRow(FindModelRow(Name)); }                           \
  };
#define KOV_IGNORE_MODEL(...)

// Every base model is a direct one, so the direct models are declared first.
KOV_MODEL_LIST(KOV_DECLARE_DIRECT_MODEL, KOV_IGNORE_MODEL)
KOV_MODEL_LIST(KOV_IGNORE_MODEL, KOV_DECLARE_DERIVED_MODEL)
#undef KOV_DECLARE_DIRECT_MODEL
#undef KOV_DECLARE_DERIVED_MODEL
#undef KOV_IGNORE_MODEL
