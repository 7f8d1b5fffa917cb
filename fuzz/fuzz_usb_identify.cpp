// Replies of USB printers are outside input: a printer (or anything on the
// bus that claims to be one) may answer the identification queries with any
// bytes, any length, or not at all. The identification and the readings of
// the class printer list must not crash, read out of bounds, or leave the
// found-printer record's texts unterminated.
//
// Input: a control byte (bit n set: the n-th write fails), then replies, each
// a 2-byte little-endian length (the count the "library" reports, which may
// exceed what it copied; 0xFFFF a failed read) and up to that many bytes.
// Reply 0 is a stale answer waiting before the first query; reply n comes
// after the n-th write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "setup/usb/usb_detect.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_services.h"
#include "setup/usb/version_compare.h"

namespace {

class ScriptedLink : public UsbPrinterLink {
 public:
  ScriptedLink(const uint8_t* data, size_t size) {
    if (size == 0) return;
    m_failWrites = data[0];
    size_t pos = 1;
    while (pos + 2 <= size) {
      const size_t claimed = data[pos] | (data[pos + 1] << 8);
      pos += 2;
      const size_t n = std::min(claimed, size - pos);
      m_replies.push_back({std::string(reinterpret_cast<const char*>(data + pos), n), claimed});
      pos += n;
    }
  }
  void SetTimeouts(int32_t) override {}
  bool Write(const void*, std::size_t) override { return !((m_failWrites >> (m_writes++ % 8)) & 1); }
  bool Read(void* buffer, int32_t maximum, int32_t* count) override {
    if (m_next >= m_replies.size() || m_next > m_writes) {
      *count = 0;
      return true;
    }
    const Reply& r = m_replies[m_next++];
    if (r.claimed == 0xFFFF) return false;  // the library reports a failure
    const size_t copied = std::min<size_t>(r.bytes.size(), static_cast<size_t>(maximum));
    std::memcpy(buffer, r.bytes.data(), copied);
    *count = static_cast<int32_t>(r.claimed);  // may be more than it copied or than fits
    return true;
  }
  void Close() override {}

 private:
  struct Reply {
    std::string bytes;
    size_t claimed;
  };
  std::vector<Reply> m_replies;
  size_t m_next = 0;
  unsigned m_failWrites = 0;
  unsigned m_writes = 0;
};

void CheckTerminated(const char* field, size_t size) {
  if (strnlen(field, size) >= size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsbEnv().log = [](UsbLogLevel, const std::string&) {};  // no log file in the fuzzer
  for (const IdentifyTexts* texts : {&kApiIdentifyTexts, &kClassIdentifyTexts}) {
    ScriptedLink link(data, size);
    SearchPrintData record;
    std::memset(&record, 0x55, sizeof record);
    const int result = IdentifyPrinter(link, *texts, &record);
    CheckTerminated(record.szPrintName, sizeof record.szPrintName);
    if (result == 0 && (record.nCommandType < 0 || record.nCommandType > 2 || record.nDPI < 0 ||
                        record.nDPI > 1))
      std::abort();
  }
  char name[256];
  for (int32_t type = 0; type <= 2; ++type) {
    DecodeNameReply(type, data, size, name, sizeof name);
    CheckTerminated(name, sizeof name);
  }
  // The same bytes as a class printer list and a hardware id.
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  const std::u16string_view half = std::u16string_view(text).substr(0, text.size() / 2);
  const int index = ClassPrinterIndexInList(text, half);
  const int byId = ClassPrinterIndexOfHardwareId(text, half);
  if (index < 0 || byId < 0 || byId > 999) std::abort();
  const int order = CompareVersionTexts(half, std::u16string_view(text).substr(half.size()));
  if (order < -1 || order > 1) std::abort();
  return 0;
}
