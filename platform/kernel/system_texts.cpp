// The texts Windows shows in the machine's language (see system_texts.h).
#include "platform/kernel/system_texts.h"

#include "platform/kernel/sysinfo.h"

namespace kov {
namespace {

constexpr LANGID kChinesePrc = 2052;

// One row per text: English, then Chinese (PRC) as a Chinese Windows shows
// it.
struct SystemTextRow {
  SystemText id;
  const char16_t* english;
  const char16_t* chinese;
};
constexpr SystemTextRow kTexts[] = {
    {SystemText::kOk, u"OK", u"\u786E\u5B9A"},                                    // 确定
    {SystemText::kCancel, u"Cancel", u"\u53D6\u6D88"},                            // 取消
    {SystemText::kApply, u"Apply", u"\u5E94\u7528(&A)"},                          // 应用(&A)
    {SystemText::kBack, u"< Back", u"< \u4E0A\u4E00\u6B65(&B)"},                  // < 上一步(&B)
    {SystemText::kNext, u"Next >", u"\u4E0B\u4E00\u6B65(&N) >"},                  // 下一步(&N) >
    {SystemText::kFinish, u"Finish", u"\u5B8C\u6210"},                            // 完成
    {SystemText::kHelp, u"Help", u"\u5E2E\u52A9"},                                // 帮助
    {SystemText::kError, u"Error", u"\u9519\u8BEF"},                              // 错误
    {SystemText::kPrintingPreferences, u"Printing Preferences",
     u"\u6253\u5370\u9996\u9009\u9879"},                                          // 打印首选项
    {SystemText::kProperties, u"Properties", u"\u5C5E\u6027"},                    // 属性
    {SystemText::kLocalPort, u"Local Port", u"\u672C\u5730\u7AEF\u53E3"},         // 本地端口
    {SystemText::kStandardTcpIpPort, u"Standard TCP/IP Port",
     u"\u6807\u51C6 TCP/IP \u7AEF\u53E3"},                                        // 标准 TCP/IP 端口
};

}  // namespace

std::u16string SystemTextOf(SystemText id) {
  const bool chinese = GetUserDefaultLangID() == kChinesePrc;
  for (const SystemTextRow& row : kTexts)
    if (row.id == id) return chinese ? row.chinese : row.english;
  return std::u16string();
}

std::u16string PrinterSheetCaption(const std::u16string& printer, bool document) {
  return printer + u" " + SystemTextOf(document ? SystemText::kPrintingPreferences : SystemText::kProperties);
}

}  // namespace kov
