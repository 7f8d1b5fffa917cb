// A small MFC-like class layer over the window engine: window objects
// (CWnd), dialogs (CDialog), property pages and sheets with wizard mode
// (CPropertyPage, CPropertySheet), and thin control classes. Programs written
// against MFC's shapes (an installer's wizard, its dialogs) use it.
//
// Dispatch of a dialog or page: WM_INITDIALOG (DoDataExchange(false), then
// OnInitDialog), WM_COMMAND (OnCommand; IDOK / IDCANCEL then OnOK /
// OnCancel), WM_NOTIFY (OnNotify; a page first answers the sheet's
// notifications: PSN_SETACTIVE OnSetActive, PSN_KILLACTIVE OnKillActive,
// PSN_WIZNEXT OnWizardNext, PSN_WIZBACK OnWizardBack, PSN_WIZFINISH
// OnWizardFinish), PSM_QUERYSIBLINGS (OnQuerySiblings), then OnMessage for
// everything else.
//
// A sheet subclasses its window once it exists: every message goes to
// WindowProc, whose default is the engine's sheet. OnInitDialog runs before
// the first page shows. Messages of the modal loop pass PreTranslateMessage
// of each object from the target window up to its top-level window.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/prsht.h"
#include "platform/user/user.h"

namespace mfc {

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The object of a window, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);

  // Binds the object to a window (no subclassing); Detach undoes it.
  void Attach(HWND hwnd);
  void Detach();

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return PostMessageW(m_hWnd, msg, wParam, lParam);
  }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  std::u16string GetWindowText() const;
  void SetWindowText(const std::u16string& text) const { SetWindowTextW(m_hWnd, text.c_str()); }
  std::u16string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::u16string& text) const { SetDlgItemTextW(m_hWnd, id, text.c_str()); }
  void EnableWindow(BOOL enable) const { ::EnableWindow(m_hWnd, enable); }
  void ShowWindow(int how) const { ::ShowWindow(m_hWnd, how); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckDlgButton(int id, UINT check) const { ::CheckDlgButton(m_hWnd, id, check); }
  void CheckRadioButton(int first, int last, int id) const { ::CheckRadioButton(m_hWnd, first, last, id); }
  void EnableDlgItem(int id, BOOL enable) const { ::EnableWindow(GetDlgItem(id), enable); }

  // Data exchange: save = false puts the members into the controls (and
  // binds control objects), true reads them back.
  virtual void DoDataExchange(bool /*save*/) {}
  BOOL UpdateData(BOOL save = TRUE) {
    DoDataExchange(save != FALSE);
    return TRUE;
  }
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }

 protected:
  HWND m_hWnd = nullptr;
};

class CDialog : public CWnd {
 public:
  // instance: the module holding the template.
  CDialog(UINT templateId, HINSTANCE instance);

  INT_PTR DoModal(HWND parent);
  // A modeless or child dialog.
  BOOL Create(HWND parent);
  void EndDialog(INT_PTR result) const { ::EndDialog(m_hWnd, result); }
  UINT TemplateId() const { return m_templateId; }

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // TRUE when handled.
  virtual BOOL OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }
  // TRUE when handled; *result becomes the message's result.
  virtual BOOL OnNotify(WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*result*/) { return FALSE; }
  // Any other message; set *handled and answer the result.
  virtual LRESULT OnMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, bool* handled) {
    *handled = false;
    return 0;
  }

  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  // Sets the dialog's message result and answers TRUE.
  INT_PTR Answer(LRESULT result) const;
  virtual INT_PTR Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

  UINT m_templateId;
  HINSTANCE m_instance;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  CPropertyPage(UINT templateId, HINSTANCE instance);

  PROPSHEETPAGEW& Record() { return m_psp; }
  // The sheet window (the page's parent).
  HWND GetSheetWindow() const { return ::GetParent(m_hWnd); }
  CPropertySheet* GetSheet() const;

  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return TRUE; }
  // -1 stays on the page; 0 goes on from the page then active; a template
  // id goes to that page.
  virtual LRESULT OnWizardNext() { return 0; }
  virtual LRESULT OnWizardBack() { return 0; }
  // FALSE keeps the wizard open.
  virtual BOOL OnWizardFinish() { return TRUE; }
  // A sibling's question; 0 lets the other pages see it too.
  virtual LRESULT OnQuerySiblings(WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
  // Asks every page of the sheet (PSM_QUERYSIBLINGS): the first non-zero
  // answer, else 0.
  LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam) const;

  void OnOK() override {}
  void OnCancel() override {}

 protected:
  INT_PTR Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  PROPSHEETPAGEW m_psp{};
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(const std::u16string& caption, HINSTANCE instance = nullptr);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page) { m_pages.push_back(page); }
  void SetWizardMode() { m_flags |= PSH_WIZARD; }
  void AddFlags(DWORD flags) { m_flags |= flags; }
  INT_PTR DoModal(HWND parent = nullptr);

  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  // Posts PSM_SETWIZBUTTONS.
  void SetWizardButtons(DWORD flags) const;
  // Sets a page's title (its item in the sheet's tab control).
  void SetPageTitle(int index, const std::u16string& title) const;
  // Ends the run (the close box's way), result IDCANCEL.
  void OnClose();

  virtual BOOL OnInitDialog();
  // The page records as the sheet is about to be created; a sheet may change
  // them (their templates, for one).
  virtual void BuildPropPageArray(std::vector<PROPSHEETPAGEW>& /*records*/) {}
  // Every message of the sheet window; the default is the engine's sheet.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static int SheetCallback(HWND hwnd, UINT msg, LPARAM lParam);
  static LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::u16string m_caption;
  HINSTANCE m_instance;
  DWORD m_flags = PSH_PROPSHEETPAGE;
  std::vector<CPropertyPage*> m_pages;
  WNDPROC m_oldProc = nullptr;
};

// Controls.
class CButton : public CWnd {
 public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) const { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};
class CEdit : public CWnd {};
class CStatic : public CWnd {};
class CComboBox : public CWnd {
 public:
  int AddString(const std::u16string& s) const {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())));
  }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int i) const { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  void ResetContent() const { SendMessage(CB_RESETCONTENT); }
  std::u16string GetLBText(int i) const;
};
class CIPAddressCtrl : public CWnd {
 public:
  // The address as four fields (a blank field counts as 0).
  DWORD GetAddress() const;
  void SetAddress(BYTE a, BYTE b, BYTE c, BYTE d) const;
  // "a.b.c.d" (the control's window text).
  std::u16string GetAddressText() const;
  // Sets the fields from "a.b.c.d"; false when the text is not one.
  bool SetAddressText(const std::u16string& text) const;
};
class CListCtrl : public CWnd {
 public:
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  int InsertColumn(int index, const std::u16string& title, int width) const;
  int InsertItem(int index, const std::u16string& text) const;
  BOOL SetItemText(int index, int subItem, const std::u16string& text) const;
  std::u16string GetItemText(int index, int subItem) const;
  BOOL SetItemData(int index, LPARAM data) const;
  LPARAM GetItemData(int index) const;
  BOOL SetItemState(int index, UINT state, UINT mask) const;
  UINT GetItemState(int index, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
  }
  BOOL GetCheck(int index) const { return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == 2; }
  BOOL SetCheck(int index, BOOL check) const {
    return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  BOOL DeleteAllItems() const { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  DWORD SetExtendedStyle(DWORD style) const {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
  }
  int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
  int SetSelectionMark(int index) const { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, index)); }
  int GetNextSelected() const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }
  BOOL SortItems(PFNLVCOMPARE compare, LPARAM context) const {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(context), reinterpret_cast<LPARAM>(compare)));
  }
  BOOL Scroll(int dy) const { return static_cast<BOOL>(SendMessage(LVM_SCROLL, 0, dy)); }
  // Scrolls the row to the top, selects and focuses it and makes it the
  // selection mark.
  void SelectRow(int index) const;

 private:
  mutable int m_columnsWidth = 0;
};

// The application object's profile: SetRegistryKey names the company key
// under which the application's settings live, "Software\<key>\<profile
// name>" of HKEY_CURRENT_USER (the profile name is the program file's name
// without its extension). The key is made at once, as the first profile
// access would make it.
class CWinApp {
 public:
  explicit CWinApp(std::u16string profileName) : m_profileName(std::move(profileName)) {}
  // False when the key cannot be made.
  bool SetRegistryKey(const std::u16string& key);
  const std::u16string& RegistryKey() const { return m_registryKey; }
  // "Software\<key>\<profile name>", empty before SetRegistryKey.
  std::u16string ProfileKeyPath() const;

 private:
  std::u16string m_profileName;
  std::u16string m_registryKey;
};

}  // namespace mfc
