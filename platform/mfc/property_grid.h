// A property grid for the MFC-like layer: groups of rows, each row a name,
// a value (text or 32-bit integer), a description, a 32-bit user data value,
// an optional list of options, and switches for typing a value, enabling and
// showing the row. The owner hears of a user's change through the registered
// message AFX_WM_PROPERTY_CHANGED (wParam the grid's id, lParam the row).
//
// The grid is a window of class "MFCPropertyGrid" (a dialog template may
// name it once RegisterPropertyGridClass has run). It draws the groups as
// bands with their expand boxes, the rows in two columns (the name column's width is set by the
// owner), and the selected row's description in a pane at the bottom.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/mfc.h"

namespace mfc {

// The row value: an integer or a text.
struct PropertyValue {
  bool isInt = false;
  LONG number = 0;
  std::u16string text;
  static PropertyValue Int(LONG v) { return PropertyValue{true, v, {}}; }
  static PropertyValue Text(std::u16string t) { return PropertyValue{false, 0, std::move(t)}; }
  std::u16string ToText() const;
};

class CMFCPropertyGridProperty {
 public:
  // A group.
  explicit CMFCPropertyGridProperty(std::u16string groupName);
  // A row.
  CMFCPropertyGridProperty(std::u16string name, PropertyValue value, std::u16string description,
                           DWORD_PTR data = 0);

  bool IsGroup() const { return m_group; }
  const std::u16string& GetName() const { return m_name; }
  const std::u16string& GetDescription() const { return m_description; }
  DWORD_PTR GetData() const { return m_data; }
  const PropertyValue& GetValue() const { return m_value; }
  void SetValue(PropertyValue value) { m_value = std::move(value); }

  // Groups: the rows, in order; the group owns them.
  void AddSubItem(CMFCPropertyGridProperty* row);
  int GetSubItemsCount() const { return static_cast<int>(m_rows.size()); }
  CMFCPropertyGridProperty* GetSubItem(int i) const { return m_rows[static_cast<std::size_t>(i)].get(); }
  // Groups: whether the rows show under the group's band (its box shows "-")
  // or are folded away ("+"). A new group is expanded.
  void Expand(bool expand = true) { m_expanded = expand; }
  bool IsExpanded() const { return m_expanded; }

  // Rows: the drop-down list.
  void AddOption(const std::u16string& option) { m_options.push_back(option); }
  void RemoveAllOptions() { m_options.clear(); }
  const std::vector<std::u16string>& Options() const { return m_options; }
  // Typing a value of one's own (else only the options).
  void AllowEdit(bool allow = true) { m_allowEdit = allow; }
  bool IsAllowEdit() const { return m_allowEdit; }
  void Enable(bool enable = true) { m_enabled = enable; }
  bool IsEnabled() const { return m_enabled; }
  void Show(bool show = true) { m_shown = show; }
  bool IsVisible() const { return m_shown; }

 private:
  bool m_group = false;
  std::u16string m_name;
  PropertyValue m_value;
  std::u16string m_description;
  DWORD_PTR m_data = 0;
  std::vector<std::u16string> m_options;
  bool m_allowEdit = true;
  bool m_enabled = true;
  bool m_shown = true;
  bool m_expanded = true;
  std::vector<std::unique_ptr<CMFCPropertyGridProperty>> m_rows;
};

// The change notification's message.
UINT PropertyChangedMessage();
// Registers the window class (once).
void RegisterPropertyGridClass();

class CMFCPropertyGridCtrl : public CWnd {
 public:
  CMFCPropertyGridCtrl();
  ~CMFCPropertyGridCtrl() override;
  // The object of a grid window, or null.
  static CMFCPropertyGridCtrl* FromHandle(HWND hwnd);
  // Binds the object to the grid window the template made.
  void SubclassDlgItem(int id, HWND dialog);

  // Groups are owned by the grid.
  void AddProperty(CMFCPropertyGridProperty* group);
  void RemoveAll();
  int GetPropertyCount() const { return static_cast<int>(m_groups.size()); }
  CMFCPropertyGridProperty* GetProperty(int i) const { return m_groups[static_cast<std::size_t>(i)].get(); }
  // The row whose user data is data, or null.
  CMFCPropertyGridProperty* FindItemByData(DWORD_PTR data) const;
  // The row of that name, or null.
  CMFCPropertyGridProperty* FindItemByName(const std::u16string& name) const;
  void SetLeftColumnWidth(int width);
  int GetLeftColumnWidth() const { return m_leftWidth; }
  void SetCurSel(CMFCPropertyGridProperty* row) { m_selected = row; Redraw(); }
  // The user enters a value in a row (picks an option or types): refused
  // (false) when the row is disabled, or the text is not an option of a row
  // that takes none other; an integer row takes digits only. The owner is
  // told of the change.
  bool EditByUser(CMFCPropertyGridProperty* row, const std::u16string& text);
  void Redraw() const;

  // The window class's procedure.
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void Paint();

  std::vector<std::unique_ptr<CMFCPropertyGridProperty>> m_groups;
  CMFCPropertyGridProperty* m_selected = nullptr;
  int m_leftWidth = 120;
  HFONT m_font = nullptr;
};

}  // namespace mfc
