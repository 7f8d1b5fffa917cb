// The Tools page: sends fixed commands of the printer's language, a command
// the user types or a file the user picks straight to the printer, each as
// one raw job. It writes no setting.
#pragma once

#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/tools/tool_commands.h"
#include "barcode/barcodeui/window/static_pro.h"

class CDocPage_Tools : public COwnedPage {
 public:
  explicit CDocPage_Tools(COemUI& owner);

  void DoDataExchange() override;
  const MessageMap* GetMessageMap() const override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;

  // The table as the page holds it (typed commands and paths included).
  const ToolTable& Table() const { return m_table; }
  int PrinterLanguage() const { return m_language; }

 private:
  void FillToolLists();
  void RefreshChildText(HWND child, int id);
  // The record the two lists select: (type t, command entry n) is record
  // n + 1 of group t, the header when no command is selected. Null when no
  // type is selected or the selection lies outside the table.
  ToolCommandRecord* SelectedRecord();

  void OnToolTypeSelChange();
  void OnToolNameSelChange();
  void OnToolTextChange();
  void OnBrowseToolFile();
  void OnSendTool();

  CListBox m_typeList;
  CListBox m_nameList;
  ToolTable m_table;
  CStaticPro m_description;
  // The printer language the table was built for. Each page keeps its own:
  // two printers of different languages open in one process each show
  // their own commands.
  int m_language = 0;
};
