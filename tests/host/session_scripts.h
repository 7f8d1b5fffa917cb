// kovui sessions the command tests run: a paper added in the printing
// preferences, and a settings file imported or exported.
#pragma once

#include <string>

namespace host_test {

// A session of the printing preferences of a printer (made with its driver
// when missing) adding a custom paper of width x 30 mm and choosing it.
inline std::string PaperSession(const std::string& printer, const std::string& paper, int width) {
  return "[Printer]\nName=" + printer + "\nDriver=TLX-R102(KOVZ)\n[Step1]\ntab=Page Setup\n"
         "[Step2]\npick=IDC_STOCKS_COMBO_UNITS,mm\n[Step3]\nclick=IDC_STOCKS_BUTTON_ADDFORM\n"
         "[Step4]\ntype=IDC_EDIT_STOCKS_EDIT_FORMNAME," + paper + "\n[Step5]\ntype=IDC_EDIT_STOCKS_EDIT_WIDTH," +
         std::to_string(width) + "\n[Step6]\ntype=IDC_EDIT_STOCKS_EDIT_HEIGHT,30\n"
         "[Step7]\nclick=IDC_EDIT_STOCKS_BUTTON_SAVE\n[Step8]\nclick=IDC_EDIT_STOCKS_BUTTON_CANCEL\n"
         "[Step9]\npick=IDC_STOCKS_COMBO_STOCKNAME," + paper + "\n[Step10]\nok\n";
}

// A session of the Import/Export page: an import of file (confirmed) or an
// export to it.
inline std::string ImportExport(const std::string& printer, bool import, const std::string& file) {
  return "[Printer]\nName=" + printer + "\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\ntab=Import/Export\n" +
         (import ? "[Step2]\nanswer=IDOK\n" : "[Step2]\ntab=Import/Export\n") + "[Step3]\nfile=" + file +
         "\n[Step4]\nclick=IDC_IMPORT_BUTTON_" + (import ? "IMPORT" : "EXPORT") + "\n[Step5]\nok\n";
}

}  // namespace host_test
