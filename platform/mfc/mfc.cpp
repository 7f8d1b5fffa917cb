// The MFC-like class layer (see mfc.h).
#include "platform/mfc/mfc.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/registry/registry.h"

namespace mfc {
namespace {

// Allocated once and never freed, so the lock still exists when a CWnd is destroyed during static
// destruction, since its destructor calls Detach. Being recursive, it can be locked again by a
// thread that already holds it.
std::recursive_mutex& MapLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}
// Maps each window handle to at most one object. Entries are added only by Attach and removed only
// by Detach, and only while the entry still names that object.
std::map<HWND, CWnd*>& Objects() {
  static auto* objects = new std::map<HWND, CWnd*>();
  return *objects;
}

// The sheet being created on this thread: its callback carries no object.
thread_local CPropertySheet* t_creatingSheet = nullptr;
// The dialog being created on this thread (a page's WM_INITDIALOG carries
// its record instead).
thread_local CDialog* t_creatingDialog = nullptr;

// The modal loop's pre-translation: each object from the message's window up
// to its top-level window. A dialog's owner is not asked: it is disabled
// while the dialog runs, and the keys are the dialog's.
bool PreTranslateWalk(MSG* message) {
  // Messages posted to the thread carry no window, so the walk starts from the focus window, or
  // else from the active modal window, and the dialog's objects still see them.
  HWND h = message->hwnd ? message->hwnd : GetFocus();
  if (h == nullptr) h = kov::ui::ActiveModal();
  // The walk stops at the desktop, at the first object whose PreTranslateMessage returns TRUE
  // (which consumes the message), or after 64 levels.
  for (int depth = 0; h != nullptr && h != GetDesktopWindow() && depth < 64; ++depth) {
    if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(message)) return true;
    h = GetAncestor(h, GA_PARENT);
  }
  return false;
}

// Every modal entry point calls this before its loop starts; call_once makes the hook get set once
// per process however many dialogs or sheets run.
void InstallPreTranslate() {
  static std::once_flag once;
  std::call_once(once, [] { kov::ui::SetPreTranslateHook(&PreTranslateWalk); });
}

}  // namespace

// ---- CWnd ----

CWnd::~CWnd() { Detach(); }

// Null for a handle that was never attached or has been detached. The lock orders lookups against
// Attach and Detach on other threads.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(MapLock());
  auto it = Objects().find(hwnd);
  return it == Objects().end() ? nullptr : it->second;
}

// Detach comes first, so re-attaching drops the object's previous mapping. Attaching null leaves
// the object unbound. Attaching a handle that another object holds takes the entry over, and that
// object's later Detach leaves the new entry alone.
void CWnd::Attach(HWND hwnd) {
  Detach();
  m_hWnd = hwnd;
  if (hwnd == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(MapLock());
  Objects()[hwnd] = this;
}

// The entry is erased only when it still names this object, so an object whose handle was taken
// over cannot unbind its successor.
void CWnd::Detach() {
  if (m_hWnd == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(MapLock());
  auto it = Objects().find(m_hWnd);
  if (it != Objects().end() && it->second == this) Objects().erase(it);
  m_hWnd = nullptr;
}

std::u16string CWnd::GetWindowText() const { return kov::ui::WindowText(m_hWnd); }

// Without the null check, WindowText would be asked for a null window; a missing item yields empty
// text.
std::u16string CWnd::GetDlgItemText(int id) const {
  HWND item = GetDlgItem(id);
  return item == nullptr ? std::u16string() : kov::ui::WindowText(item);
}

// ---- CDialog ----

CDialog::CDialog(UINT templateId, HINSTANCE instance) : m_templateId(templateId), m_instance(instance) {}

INT_PTR CDialog::DoModal(HWND parent) {
  InstallPreTranslate();
  // Handed to DialogProc's WM_INITDIALOG, which clears it. It is preferred there over the init
  // parameter, whose meaning differs for property pages.
  t_creatingDialog = this;
  return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(m_templateId), parent, &CDialog::DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::Create(HWND parent) {
  InstallPreTranslate();
  t_creatingDialog = this;
  HWND h = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(m_templateId), parent, &CDialog::DialogProc,
                              reinterpret_cast<LPARAM>(this));
  return h != nullptr;
}

INT_PTR CDialog::Answer(LRESULT result) const {
  SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}

// One procedure for plain dialogs and pages. Before WM_INITDIALOG no object is bound, so earlier
// messages find none and return FALSE. On WM_INITDIALOG a plain dialog comes from
// t_creatingDialog. A page comes from lParam, which points at the sheet's copy of its record; that
// record's lParam is the page, set in the CPropertyPage constructor.
INT_PTR CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CDialog* self = nullptr;
  if (msg == WM_INITDIALOG) {
    if (t_creatingDialog != nullptr) {
      self = t_creatingDialog;
      t_creatingDialog = nullptr;
    } else if (lParam != 0) {
      self = reinterpret_cast<CDialog*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    }
    if (self == nullptr) return FALSE;
    self->Attach(hwnd);
  } else {
    // dynamic_cast yields null when the object bound to this handle is not a dialog, for instance
    // a sheet.
    self = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  }
  if (self == nullptr) return FALSE;
  INT_PTR r = self->Dispatch(msg, wParam, lParam);
  // Unbinding after the object's own handling of WM_NCDESTROY keeps a destroyed window's handle
  // out of the map, and the handler still sees m_hWnd.
  if (msg == WM_NCDESTROY) self->Detach();
  return r;
}

INT_PTR CDialog::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      DoDataExchange(false);
      return OnInitDialog();
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return TRUE;
      // A zero notification code marks a click (BN_CLICKED) or menu command, so an IDOK control
      // sending another notification code does not end the dialog.
      if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
      }
      if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      // WM_NOTIFY results must go through DWLP_MSGRESULT, hence Answer rather than returning the
      // result.
      if (OnNotify(wParam, lParam, &result)) return Answer(result);
      return FALSE;
    }
    default: {
      bool handled = false;
      LRESULT r = OnMessage(msg, wParam, lParam, &handled);
      if (!handled) return FALSE;
      // The messages whose result is the procedure's own answer.
      if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORDLG ||
          msg == WM_CTLCOLORBTN || msg == WM_CTLCOLORLISTBOX)
        return static_cast<INT_PTR>(r);
      return Answer(r);
    }
  }
}

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT templateId, HINSTANCE instance) : CDialog(templateId, instance) {
  // The sheet creates pages from copies of this record, not through DoModal or Create. lParam =
  // this is how DialogProc finds the page when WM_INITDIALOG arrives.
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.hInstance = instance;
  m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
  m_psp.pfnDlgProc = &CDialog::DialogProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

CPropertySheet* CPropertyPage::GetSheet() const {
  return dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(GetSheetWindow()));
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(GetSheetWindow(), PSM_QUERYSIBLINGS, wParam, lParam);
}

INT_PTR CPropertyPage::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // lParam is the sheet's copy of the page record; its lParam is the page.
    DoDataExchange(false);
    return OnInitDialog();
  }
  if (msg == PSM_QUERYSIBLINGS) return Answer(OnQuerySiblings(wParam, lParam));
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Only notifications from the sheet itself, the page's parent, map to the page handlers;
    // notifications from the page's own controls fall through to OnNotify.
    if (hdr != nullptr && hdr->hwndFrom == GetSheetWindow()) {
      switch (hdr->code) {
        // The handlers' answers are inverted to the sheet's convention. OnSetActive's FALSE
        // becomes -1, which refuses activation. OnKillActive returning FALSE (the input is
        // invalid) becomes TRUE, which keeps the page. OnWizardFinish's FALSE likewise becomes
        // TRUE, which keeps the wizard open.
        case PSN_SETACTIVE: return Answer(OnSetActive() ? 0 : -1);
        case PSN_KILLACTIVE: return Answer(OnKillActive() ? FALSE : TRUE);
        case PSN_WIZNEXT: return Answer(OnWizardNext());
        case PSN_WIZBACK: return Answer(OnWizardBack());
        case PSN_WIZFINISH: return Answer(OnWizardFinish() ? FALSE : TRUE);
        default: break;
      }
    }
  }
  return CDialog::Dispatch(msg, wParam, lParam);
}

// ---- CPropertySheet ----

CPropertySheet::CPropertySheet(const std::u16string& caption, HINSTANCE instance)
    : m_caption(caption), m_instance(instance) {}

// Here the sheet object is still bound, since this destructor runs before ~CWnd's Detach.
// Restoring the saved procedure returns a surviving window to its own handling instead of leaving
// SubclassProc in place.
CPropertySheet::~CPropertySheet() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd) && m_oldProc != nullptr)
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
}

// The records are copied from each page at call time, so BuildPropPageArray edits only the copies.
// The outer t_creatingSheet is saved and restored, so a sheet opened while another is being
// created hands SheetCallback the right object. Afterwards the object is unbound and can run
// again.
INT_PTR CPropertySheet::DoModal(HWND parent) {
  InstallPreTranslate();
  std::vector<PROPSHEETPAGEW> records;
  for (CPropertyPage* p : m_pages) records.push_back(p->Record());
  BuildPropPageArray(records);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // PSH_USECALLBACK is what makes SheetCallback receive PSCB_INITIALIZED. Without it the sheet
  // would never be attached or subclassed.
  h.dwFlags = m_flags | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  h.hwndParent = parent;
  h.hInstance = m_instance;
  h.pszCaption = m_caption.c_str();
  h.nPages = static_cast<UINT>(records.size());
  h.ppsp = records.data();
  h.pfnCallback = &CPropertySheet::SheetCallback;
  CPropertySheet* outer = t_creatingSheet;
  t_creatingSheet = this;
  INT_PTR r = PropertySheetW(&h);
  t_creatingSheet = outer;
  Detach();
  m_oldProc = nullptr;
  return r;
}

// Only PSCB_INITIALIZED is acted on. The sheet is attached before subclassing, so SubclassProc
// finds it at once. OnInitDialog runs last, with m_oldProc already saved for Default.
int CPropertySheet::SheetCallback(HWND hwnd, UINT msg, LPARAM) {
  if (msg != PSCB_INITIALIZED || t_creatingSheet == nullptr) return 0;
  CPropertySheet* self = t_creatingSheet;
  self->Attach(hwnd);
  self->m_oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CPropertySheet::SubclassProc)));
  self->OnInitDialog();
  return 0;
}

// An unbound sheet gets DefWindowProc. On WM_NCDESTROY the object is unbound before the original
// procedure sees the final message, and WindowProc never receives it.
LRESULT CPropertySheet::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(hwnd));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    WNDPROC old = self->m_oldProc;
    self->Detach();
    return old ? CallWindowProcW(old, hwnd, msg, wParam, lParam) : 0;
  }
  return self->WindowProc(msg, wParam, lParam);
}

LRESULT CPropertySheet::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The low four bits of an SC_ value are reserved, hence the 0xFFF0 mask. The close box is routed
  // to OnClose rather than to the original procedure.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    OnClose();
    return 0;
  }
  return m_oldProc ? CallWindowProcW(m_oldProc, m_hWnd, msg, wParam, lParam)
                   : DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

// With three pages the order is 0, 1, 2, then 0.
BOOL CPropertySheet::OnInitDialog() {
  // Every page exists from the start: each is shown once in order, then the
  // first one again.
  for (int i = 0; i < GetPageCount(); ++i) SetActivePage(i);
  SetActivePage(0);
  return TRUE;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// Each page's handle is compared with the current one. It gives -1 when there is no current page
// or it is not one of m_pages. The null check keeps a page whose window has not been created yet
// from matching a null answer.
int CPropertySheet::GetActiveIndex() const {
  HWND page = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[static_cast<std::size_t>(i)]->GetSafeHwnd() == page && page != nullptr) return i;
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
  return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[static_cast<std::size_t>(i)] == page) return SetActivePage(i);
  return FALSE;
}

// Posted, so the buttons change after the current message handling returns.
void CPropertySheet::SetWizardButtons(DWORD flags) const { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }

// Copied because TCITEMW's pszText is not const.
void CPropertySheet::SetPageTitle(int index, const std::u16string& title) const {
  HWND tab = reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL));
  if (tab == nullptr) return;
  std::u16string text = title;
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  SendMessageW(tab, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void CPropertySheet::OnClose() { kov::ui::EndPropertySheet(m_hWnd, IDCANCEL); }

// ---- Controls ----

std::u16string CComboBox::GetLBText(int i) const {
  // CB_GETLBTEXTLEN answers a negative value for a bad index, which gives empty text. The buffer
  // has one extra character for the terminator, trimmed afterwards.
  LRESULT n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
  if (n < 0) return {};
  std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

DWORD CIPAddressCtrl::GetAddress() const {
  DWORD address = 0;
  SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  return address;
}

void CIPAddressCtrl::SetAddress(BYTE a, BYTE b, BYTE c, BYTE d) const {
  const DWORD address = (static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(b) << 16) | (static_cast<DWORD>(c) << 8) | d;
  SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
}

std::u16string CIPAddressCtrl::GetAddressText() const {
  const DWORD a = GetAddress();
  std::string text = std::to_string((a >> 24) & 0xFF) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                     std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
  return kov::Utf8ToUtf16(text);
}

bool CIPAddressCtrl::SetAddressText(const std::u16string& text) const {
  int parts[4] = {0, 0, 0, 0};
  int n = 0, value = -1;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'.') {
      if (value < 0 || n >= 4) return false;
      parts[n++] = value;
      value = -1;
    } else if (text[i] >= u'0' && text[i] <= u'9') {
      value = (value < 0 ? 0 : value * 10) + (text[i] - u'0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  if (n != 4) return false;
  SetAddress(static_cast<BYTE>(parts[0]), static_cast<BYTE>(parts[1]), static_cast<BYTE>(parts[2]),
             static_cast<BYTE>(parts[3]));
  return true;
}

int CListCtrl::InsertColumn(int index, const std::u16string& title, int width) const {
  std::u16string text = title;
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = text.data();
  c.cx = width;
  // The remaining width is the client width minus the widths of columns inserted through this
  // object, floored at 0. With a client width of 400 and earlier columns of 120 and 80, it is 200.
  if (width == -2) {  // LVSCW_AUTOSIZE_USEHEADER: the rest of the control's width
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    c.cx = std::max<int>(0, static_cast<int>(rc.right - rc.left) - m_columnsWidth);
  }
  m_columnsWidth += c.cx;
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int index, const std::u16string& text) const {
  std::u16string t = text;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = t.data();
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int index, int subItem, const std::u16string& text) const {
  std::u16string t = text;
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = t.data();
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

std::u16string CListCtrl::GetItemText(int index, int subItem) const {
  // Fixed 1024-character buffer. The result is cut to the count the control returns, and a
  // non-positive count gives empty text.
  std::u16string t(1024, u'\0');
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = t.data();
  item.cchTextMax = 1024;
  LRESULT n = SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  t.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return t;
}

BOOL CListCtrl::SetItemData(int index, LPARAM data) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = data;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

LPARAM CListCtrl::GetItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // 0 also when the row cannot be read.
  return SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) const {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

void CListCtrl::SelectRow(int index) const {
  // Out-of-range rows do nothing. The first scroll moves up by 17 per row over the whole list; the
  // second moves down by 17 per row up to the index.
  if (index < 0 || index >= GetItemCount()) return;
  SendMessage(LVM_SCROLL, 0, -17 * GetItemCount());
  SendMessage(LVM_SCROLL, 0, 17 * index);
  SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetSelectionMark(index);
}

// ---- CWinApp ----

bool CWinApp::SetRegistryKey(const std::u16string& key) {
  // The key is stored before creation is tried, so ProfileKeyPath reflects it even when this
  // returns false. The key is opened only to create it.
  m_registryKey = key;
  HKEY profile = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, ProfileKeyPath().c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &profile, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(profile);
  return true;
}

std::u16string CWinApp::ProfileKeyPath() const {
  // Key "Vendor" with profile "setup" gives "Software\Vendor\setup".
  return m_registryKey.empty() ? std::u16string() : u"Software\\" + m_registryKey + u"\\" + m_profileName;
}

}  // namespace mfc
