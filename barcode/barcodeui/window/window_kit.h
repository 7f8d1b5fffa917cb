// The window kit the pages and dialogs are written in: a window object per
// window (CWnd), dialogs (CDialog), property pages (CPropertyPage) and the
// control classes, with the order in which a message is offered to the
// object's operations and to its class's message map.
//
// Window procedure of every kit window:
//   1. the kit's "window created" message: OnInitialUpdate, result 0;
//   2. WM_CREATE (OnCreate), WM_DESTROY (OnDestroy, then on), WM_CLOSE
//      (OnClose, 0), WM_PAINT (the paint path, 0), WM_ERASEBKGND (TRUE: 1);
//   3. WM_COMMAND: the sending control's OnCommand, then the window's own
//      (TRUE: 0); WM_NOTIFY: the sender's reflection, then OnNotify (non-zero
//      is the result); the reflected messages go to the control concerned;
//   4. the map walk (registered messages, 0xC000 and up, are never mapped);
//   5. the root: the procedure the object replaced, or DefWindowProc.
// Dialog procedure: WM_INITDIALOG (attach, DoDataExchange, OnInitDialog),
// WM_CLOSE, WM_PAINT (OnDraw, then on), WM_DESTROY, WM_ERASEBKGND, the
// reflected messages, WM_NOTIFY (OnNotify only, result also the dialog's
// message result), IDOK / IDCANCEL with code 0 (OnOK / OnCancel, 1), other
// WM_COMMANDs (OnCommand, then the map), the object queries 0xBF05 and
// 0xBF0B, then the map walk; the root answers 0. A property page answers
// PSM_QUERYSIBLINGS with QuerySiblings first.
#pragma once

#include <string>

#include "barcode/barcodeui/window/message_map.h"
#include "platform/gdi/gdi.h"
#include "platform/user/prsht.h"
#include "platform/user/user.h"

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Attaches the object to the dialog's control id and subclasses it, so
  // the object sees the control's messages first.
  BOOL AttachDlgItem(UINT id, HWND parent);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // The kit object of a window, or null.
  static CWnd* FromHandle(HWND hwnd);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  std::u16string GetWindowText() const;
  void SetWindowText(const std::u16string& text) const { SetWindowTextW(m_hWnd, text.c_str()); }
  // The whole text of a child by its id (empty when there is none), and a
  // new one.
  std::u16string GetDlgItemText(int id) const { return kov::ui::WindowText(GetDlgItem(id)); }
  void SetDlgItemText(int id, const std::u16string& text) const { SetDlgItemTextW(m_hWnd, id, text.c_str()); }

  // The overridable operations, in the kit's slot order.
  virtual void DoDataExchange() {}
  virtual void OnDraw(HDC) {}
  virtual LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) { return WndProcDefault(msg, wParam, lParam); }
  virtual const MessageMap* GetMessageMap() const { return RootMessageMap(); }

  // Kit operations a class may override.
  virtual BOOL OnCommand(WPARAM, LPARAM) { return FALSE; }
  virtual LRESULT OnNotifyReflect(WPARAM, LPARAM) { return 0; }
  virtual LRESULT OnMessageReflect(UINT, WPARAM, LPARAM) { return 0; }
  virtual int OnCreate(CREATESTRUCTW*) { return 0; }
  virtual void OnDestroy() {}
  virtual void OnClose() {}
  virtual BOOL OnEraseBkgnd(HDC) { return FALSE; }
  virtual void OnInitialUpdate() {}

  // The window procedure of kit windows (dispatch order above).
  LRESULT WndProcDefault(UINT msg, WPARAM wParam, LPARAM lParam);
  // What happens at the root: the replaced procedure or DefWindowProc.
  LRESULT FinalWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // The map walk of step 4; answers true (and *result) when a row ended it.
  bool WalkMessageMap(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The registered "window created" message.
  static UINT WindowCreatedMessage();
  static LRESULT StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND m_hWnd = nullptr;
  WNDPROC m_prevWindowProc = nullptr;
};

// Messages a parent reflects to the control they concern: WM_DRAWITEM (43)
// to WM_CHARTOITEM (47), WM_COMPAREITEM (57), WM_HSCROLL and WM_VSCROLL
// (276-277), the WM_CTLCOLOR* messages (307-312) and WM_PARENTNOTIFY (528).
bool IsReflectedMessage(UINT msg);

class CDialog : public CWnd {
 public:
  // instance: the module of the template; null: the plug-in's own.
  explicit CDialog(UINT templateId, HINSTANCE instance = nullptr);

  INT_PTR DoModal(HWND parent);
  HWND Create(HWND parent);
  void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

  virtual INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) { return DialogProcDefault(msg, wParam, lParam); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }

  INT_PTR DialogProcDefault(UINT msg, WPARAM wParam, LPARAM lParam);
  static INT_PTR StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  UINT TemplateId() const { return m_templateId; }
  HINSTANCE Instance() const { return m_instance; }

 protected:
  UINT m_templateId;
  HINSTANCE m_instance;
  bool m_isPage = false;
};

class CPropertyPage : public CDialog {
 public:
  CPropertyPage(UINT templateId, const std::u16string& title, HINSTANCE instance = nullptr);

  // The page's record for CreatePropertySheetPageW (lParam: this object).
  HPROPSHEETPAGE CreatePage();
  // The page on its own, outside a sheet: a dialog whose caption is the
  // page's title (its tab's text in the UI's language), not the template's.
  HWND Create(HWND parent);
  PROPSHEETPAGEW& Record() { return m_psp; }
  void SetTitle(const std::u16string& title);

  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
  virtual BOOL OnApply() { return TRUE; }
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return FALSE; }
  virtual void OnReset() {}
  virtual LRESULT QuerySiblings(WPARAM, LPARAM) { return 0; }
  void OnOK() override {}
  void OnCancel() override {}

  static INT_PTR StaticPageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  PROPSHEETPAGEW m_psp{};
  std::u16string m_title;
};

// Control classes: thin objects over the control windows, attached by id.
class CEdit : public CWnd {};
class CButton : public CWnd {};
class CStatic : public CWnd {};
class CListBox : public CWnd {};
class CComboBox : public CWnd {
 public:
  int AddString(const std::u16string& s) const {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())));
  }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int i) const { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  LRESULT GetItemData(int i) const { return SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)); }
  int SetItemData(int i, LPARAM d) const { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), d)); }
  void ResetContent() const { SendMessage(CB_RESETCONTENT); }
};
class CListView : public CWnd {};
class CTab : public CWnd {};
class CUpDown : public CWnd {};
class CSlider : public CWnd {};
class CProgressBar : public CWnd {};
