// The row-driven model object and the registrars of every model class.
//
// All registrars live in this one translation unit so that their order of
// construction, and with it the order GetRegisteredModelNames reports, is the
// order of KOV_MODEL_LIST.
#include "core/models/printer_models.h"

#include <cstdint>
#include <new>

#include "core/command/command_set_kova.h"
#include "core/command/command_set_kovz.h"
#include "core/devmode/devmode_base.h"
#include "core/devmode/record_tables.h"
#include "core/printer/printer.h"
#include "core/property/property.h"

namespace {

CCommandSetBase* NewCommandSet(CommandSetKind kind) {
  switch (kind) {
    case CommandSetKind::kKOVZ: return new (std::nothrow) CCommandSet_KOVZ;
    case CommandSetKind::kDGK: return new (std::nothrow) CCommandSet_KOVZ_DGK;
    case CommandSetKind::kHVN: return new (std::nothrow) CCommandSet_KOVZ_HVN;
    case CommandSetKind::kKOVA: return new (std::nothrow) CCommandSet_KOVA;
    case CommandSetKind::kRWO: return new (std::nothrow) CCommandSet_KOVA_RWO;
  }
  return nullptr;
}

CBarCodeFontBase* NewBarCodeFont(const ModelRow& row, CDevModeBase* owner) {
  if (row.barcodeTable == BarcodeTableKind::kBase) return new (std::nothrow) CBarCodeFontBase(owner);
  if (LanguageOf(row.commandSet) == kLanguageKOVA)
    return new (std::nothrow) CBarCodeFont_KOVA(owner);
  return new (std::nothrow) CBarCodeFont_KOVZ(owner);
}

// Moves a catalogue value into a variable of the width its id's group stores
// and hands that variable's address to `write`.
template <typename Write>
int WriteTyped(const IdValue& v, Write write) {
  switch (PropertyGroup(v.id)) {
    case 2000: {
      auto b = static_cast<std::uint8_t>(v.value);
      return write(&b);
    }
    case 3000: {
      auto w = static_cast<std::int16_t>(v.value);
      return write(&w);
    }
    case 5000: {
      double d = v.value;
      return write(&d);
    }
    case 34000: {
      auto dw = static_cast<std::uint32_t>(v.value);
      return write(&dw);
    }
    case 36000: {
      auto i = static_cast<std::int32_t>(v.value);
      return write(&i);
    }
    default:
      return kNotSupported;
  }
}

}  // namespace

CPrinterModelBase::CPrinterModelBase(const ModelRow& row) : m_pRow(&row) {
  CreateSubObjects(row);
  AdoptRow(row);
}

// The generator of the row's language and variant; the DEVMODE object of the
// language owning its barcode-font, command-font and image-process tables,
// made in that order. A failed allocation leaves the object absent and the
// shared null object answers in its place.
void CPrinterModelBase::CreateSubObjects(const ModelRow& row) {
  m_pCommandSet = NewCommandSet(row.commandSet);
  if (LanguageOf(row.commandSet) == kLanguageKOVA)
    m_pDevMode = new (std::nothrow) CDevMode_KOVA;
  else
    m_pDevMode = new (std::nothrow) CDevMode_KOVZ;
  if (m_pDevMode == nullptr) return;
  m_pDevMode->m_pBarCodeFont = NewBarCodeFont(row, m_pDevMode);
  m_pDevMode->m_pCMDFont = new (std::nothrow) CCMDFontBase(m_pDevMode);
  m_pDevMode->m_pImageProcess = new (std::nothrow) CImageProcessBase(m_pDevMode);
}

void CPrinterModelBase::AdoptRow(const ModelRow& row) {
  m_pRow = &row;
  SetCapabilityDefaults(LanguageOf(row.commandSet));
  WriteCapability({PIDX_dwSpeedMask, static_cast<double>(row.speedMask)});
  for (const IdValue& v : row.paper) WriteCapability(v);
  if (row.profile == CapProfile::kDirectThermal)
    for (const IdValue& v : kDirectThermalProfile) WriteCapability(v);
  if (row.profile == CapProfile::kBitmap)
    for (const IdValue& v : kBitmapProfile) WriteCapability(v);
  for (const IdValue& v : row.caps) WriteCapability(v);
}

int CPrinterModelBase::WriteCapability(const IdValue& value) {
  return WriteTyped(value, [&](void* p) { return CPrinterImplBase::GetSetValue(value.id, p, 0, false); });
}

int CPrinterModelBase::WriteSetting(const IdValue& value) {
  return WriteTyped(value, [&](void* p) { return GetSetPropertyData(value.id, p, 0, false); });
}

int CPrinterModelBase::ApplyModelDefaults(void* /*privateRecord*/) {
  const ModelRow& row = *m_pRow;
  if (row.defaultSets & kPrinterSettingDefaults) {
    for (const IdValue& v : kPrinterSettingDefaultValues)
      if (!row.defaults.Contains(v.id)) WriteSetting(v);
  }
  for (const IdValue& v : row.defaults) WriteSetting(v);
  // The user paper is written through the DEVMODE object's own private
  // layer, not through the chain.
  if (row.defaultSets & kTwoInchPaper) {
    CDevModeBase* devMode = GetDevMode();
    for (const IdValue& v : kTwoInchPaperValues)
      WriteTyped(v, [&](void* p) { return devMode->GetSetValue(v.id, p, 0, false); });
  }
  return kOk;
}

// ---------------------------------------------------------------------------
// Registrars, in the order of the model list.
// ---------------------------------------------------------------------------
namespace {

template <typename Model>
CPrinterImplBase* CreateModel() {
  return new (std::nothrow) Model;
}

#define KOV_REGISTER_MODEL(Class, ...) \
  CPrinterRegistrar(std::u16string(Class::kModelName), &CreateModel<Class>),

// One array, so the registrars are constructed in list order.
CPrinterRegistrar g_modelRegistrars[] = {
    KOV_MODEL_LIST(KOV_REGISTER_MODEL, KOV_REGISTER_MODEL)};
static_assert(std::size(g_modelRegistrars) == kModelCount,
              "every catalogue row has exactly one model class");
}  // namespace
