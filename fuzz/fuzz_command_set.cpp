// Calls one command-generator operation with arguments taken from the input
// (any byte, count, position or double, including NaN and huge values) and
// checks the write contract: a refused or unsupported operation never reaches
// the sink, any other at most once, and field data arrives unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/command/command_set_kova.h"
#include "core/command/command_set_kovz.h"

namespace {

// Reads the fuzz input front to back; each Take consumes up to sizeof(T) bytes, so the order of
// the Take calls below fixes where each argument sits in the input.
struct Input {
  const uint8_t* data;
  size_t size;
  template <typename T>
  T Take() {
    // Starts zeroed: with 3 bytes left, Take<DWORD> fills only its first 3 bytes, and once the
    // input runs out every later Take returns 0.
    T value{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
};

// Records what reaches the spool: the number of writes and the bytes of the last one.
struct Sink {
  int calls = 0;
  std::string last;
  // Reports every byte as written, so the generator sees no short write.
  static LONG Proc(void* context, void* bytes, DWORD count) {
    auto* sink = static_cast<Sink*>(context);
    ++sink->calls;
    sink->last.assign(static_cast<const char*>(bytes), count);
    return static_cast<LONG>(count);
  }
};

// Any byte selects a generator; for example, 7 % 5 = 2 selects the HVN variant.
std::unique_ptr<CCommandSetBase> MakeSet(uint8_t kind) {
  switch (kind % 5) {
    case 0: return std::make_unique<CCommandSet_KOVZ>();
    case 1: return std::make_unique<CCommandSet_KOVZ_DGK>();
    case 2: return std::make_unique<CCommandSet_KOVZ_HVN>();
    case 3: return std::make_unique<CCommandSet_KOVA>();
    default: return std::make_unique<CCommandSet_KOVA_RWO>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Input in{bytes, size};
  // Byte 0 picks the generator and byte 1 the operation; then come six bytes, three DWORDs, two
  // LONGs and a double.
  auto set = MakeSet(in.Take<uint8_t>());
  const uint8_t op = in.Take<uint8_t>();
  const BYTE b1 = in.Take<BYTE>(), b2 = in.Take<BYTE>(), b3 = in.Take<BYTE>();
  const BYTE b4 = in.Take<BYTE>(), b5 = in.Take<BYTE>(), b6 = in.Take<BYTE>();
  const DWORD u1 = in.Take<DWORD>(), u2 = in.Take<DWORD>(), u3 = in.Take<DWORD>();
  const LONG x = in.Take<LONG>(), y = in.Take<LONG>();
  const double d = in.Take<double>();
  // Whatever is left after the fixed arguments becomes the field data, possibly empty; it points
  // into the fuzz input.
  const char* data = reinterpret_cast<const char*>(in.data);
  const auto length = static_cast<DWORD>(in.size);

  Sink sink;
  // Bound before the call, so every write the operation makes is counted.
  set->BindWriteSpoolBuf(&sink, &Sink::Proc);
  // Set only for the six field operations, whose data must appear whole in their write.
  bool field = false;
  int result = 0;
  // Each of 0 to 41 names its own operation; 42 falls to the default, SetFeedAfterJobMm.
  switch (op % 43) {
    case 0: result = set->SendInitSequence(); break;
    case 1: result = set->SendFormatDelimiter(b1); break;
    case 2: result = set->SendLabelHome(); break;
    case 3: result = set->SendFieldOrigin(x, y); break;
    case 4: result = set->SendFieldTypeset(x, y); break;
    case 5: result = set->SetMediaTracking(b1); break;
    case 6: result = set->SetMediaType(b1, u1, u2); break;
    case 7: result = set->SetPrintMode(b1, u1, u2, u3); break;
    case 8: result = set->SetPrintOrientation(b1); break;
    case 9: result = set->SetLabelReverse(b1, u1, u2); break;
    case 10: result = set->SetMirrorImage(b1); break;
    case 11: result = set->SetPrintSpeed(b1); break;
    case 12: result = set->SetDarkness(b1); break;
    case 13: result = set->SetBackfeed(b1); break;
    case 14: result = set->SendPause(b1); break;
    // The signed LONG x is passed as a DWORD, so negative values arrive as large counts.
    case 15: result = set->SetPrintQuantity(u1, b1, u2, u3, static_cast<DWORD>(x), b2); break;
    case 16: result = set->SelectCharacterSet(); break;
    case 17: result = set->SetDotsPerMillimeter(); break;
    case 18: result = set->SetLabelTop(d, u1); break;
    case 19: result = set->SetTearOffAdjust(d, u1); break;
    case 20: result = set->SetLabelShift(d, u1, u2); break;
    case 21: result = set->SetPrintWidth(u1, u2, u3); break;
    // The same double d is passed for both double parameters.
    case 22: result = set->SetLabelLength(u1, d, d, b1, u2); break;
    case 23: result = set->SendGraphicBox(u1, u2, u3); break;
    case 24: result = set->SendGraphicHeader(u1, u2, u3, b1); break;
    case 25: result = set->DeleteStoredGraphic(); break;
    case 26: result = set->SendSetupCommit(); break;
    case 27: result = set->RecallPageGraphic(); break;
    case 28: result = set->SendFieldSeparator(); break;
    case 29:
      field = true;
      result = set->SendTextField(x, y, b1, b2, u1, u2, length, data);
      break;
    case 30:
      field = true;
      result = set->SendBarcode1D(b1, x, y, b2, d, u1, b3, b4, length, data, b5);
      break;
    case 31:
      field = true;
      // b1 is passed again as the ninth argument, so eight of the nine byte arguments are
      // independent.
      result = set->SendPDF417(x, y, b1, b2, b3, b4, b5, b6, b1, length, data);
      break;
    case 32:
      field = true;
      result = set->SendDataMatrix(x, y, b1, b2, b3, b4, b5, b6, length, data);
      break;
    case 33: field = true; result = set->SendMaxiCode(x, y, b1, length, data); break;
    case 34: field = true; result = set->SendQRCode(x, y, b1, b2, b3, b4, length, data); break;
    case 35: result = set->SendCancelAll(b1); break;
    case 36: result = set->SetErrorReprint(b1); break;
    case 37: result = set->SendJobEnd(); break;
    case 38: result = set->BeginImageField(); break;
    case 39: result = set->SetPaperUnit(u1); break;
    case 40: result = set->SetStopPosition(u1); break;
    case 41: result = set->SetFeedAfterJob(u1); break;
    default: result = set->SetFeedAfterJobMm(d, u1, u2); break;
  }
  // A nonzero result means refused or unsupported, and such a call must not have written anything.
  if (result != 0 && sink.calls != 0) __builtin_trap();
  // Even an accepted operation writes at most once.
  if (sink.calls > 1) __builtin_trap();
  // A written field carries its data unchanged.
  if (field && sink.calls == 1 && sink.last.find(std::string(data, length)) == std::string::npos)
    __builtin_trap();
  // Reaching this line means the contract held for this input.
  return 0;
}
