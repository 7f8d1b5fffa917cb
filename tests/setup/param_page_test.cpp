// The parameter page on the wizard, with the printer behind it replaced:
// the groups and rows by the model's keys, the option lists by the
// printer's masks, and the user's changes (a long new paper name, the
// user-defined size, clamped sizes and margins, the status monitor row).
#include <map>
#include <memory>

#include "platform/user/user.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/param_rules.h"
#include "setup_fixture.h"

namespace {

using setuptest::InstallerMachine;

// State shared between the fixture and every FakePrinter. A test fills in what the printer reports
// before a showing, and the fakes record what the page did with it: bindings opened, choices saved
// and forms handed over. It lives in the fixture, so it outlasts each binding the page destroys.
struct FakeState {
  // Property values keyed by id. ReadProperty gives 0 for any id that is not here.
  std::map<int, DWORD> properties;
  std::vector<setup::ParamPaper> stocks;
  std::vector<setup::ParamPaper> forms;
  setup::ParamPaper current;
  // This IP-style port leaves the tray row disabled in the status monitor tests; a TUUSBC or USB
  // port is needed to enable it.
  std::u16string port = u"TUIP_lab";
  // When false, the page shows no status monitor row at all.
  bool newerMonitor = true;
  bool initFails = false;
  // Raised by each FakePrinter constructor, so it counts how many times the page bound a printer.
  int opened = 0;
  // One entry per Save call; empty means the page wrote nothing.
  std::vector<setup::ParamChoices> saved;
  std::vector<std::vector<setup::ParamPaper>> known;  // the forms each binding was given
};

// Replaces the real printer through the factory. Every instance reads and writes the same
// FakeState, so results survive the page dropping one binding and opening another.
class FakePrinter : public setup::IParamPrinter {
 public:
  explicit FakePrinter(FakeState* s) : s_(s) { ++s_->opened; }
  // Binding fails only when the test sets initFails, which drives the empty-grid path.
  bool InitDevmode() override { return !s_->initFails; }
  void SetKnownForms(const std::vector<setup::ParamPaper>& forms) override { s_->known.push_back(forms); }
  // count() is checked first because map::operator[] would insert an entry for an unknown id.
  DWORD ReadProperty(int id) override { return s_->properties.count(id) ? s_->properties[id] : 0; }
  std::vector<setup::ParamPaper> Stocks() override { return s_->stocks; }
  setup::ParamPaper DefaultStock() override { return s_->current; }
  // Whatever is returned here is what the page passes to the next binding's SetKnownForms.
  std::vector<setup::ParamPaper> SpoolerForms() override { return s_->forms; }
  std::u16string PortName() override { return s_->port; }
  bool PackageMonitorIsNewer() override { return s_->newerMonitor; }
  // Records the choices and always reports kWritten, so the page's failed-save handling is not
  // exercised here.
  setup::SaveOutcome Save(const setup::ParamChoices& c) override {
    s_->saved.push_back(c);
    return setup::SaveOutcome::kWritten;
  }

 private:
  FakeState* s_;
};

// Drains posted messages so that page activation and grid setup have run before the checks. The
// 10000 cap stops a handler that keeps posting messages from hanging the test.
void Pump() {
  MSG m;
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

class ParamPage : public InstallerMachine {
 protected:
  // Property values for every showing: widths from 100 to 1040 and lengths from 50 to 9990 (0.1
  // mm). The masks are bit sets of the offered values: operation mode 23 is binary 10111, so bits
  // 0, 1, 2 and 4; media 3 is bits 0 and 1; paper type 7 is bits 0 to 2.
  void SetUp() override {
    InstallerMachine::SetUp();
    state_.properties = {{setup::kPropMinWidth, 100}, {setup::kPropMaxWidth, 1040}, {setup::kPropMinLength, 50},
                         {setup::kPropMaxLength, 9990}, {setup::kPropCommandSet, 1}, {setup::kPropOperationMode, 0},
                         {setup::kPropOperationModeMask, 23}, {setup::kPropThermalMask, 3}, {setup::kPropThermal, 0},
                         {setup::kPropPaperTypeMask, 7}, {setup::kPropPaperType, 2}};
    // Paper id 256 is the user-defined paper. The spooler form list below leaves it out and
    // carries id 0.
    state_.stocks = {{u"4 x 6", 1016, 1524, 0, 0, 0, 0, 301}, {u"User defined", 500, 300, 0, 0, 0, 0, 256},
                     {u"Label 50 x 30", 500, 300, 10, 10, 10, 10, 302}};
    state_.forms = {{u"4 x 6", 1016, 1524, 0, 0, 0, 0, 0}, {u"Label 50 x 30", 500, 300, 10, 10, 10, 10, 0}};
    // DefaultStock returns this, so it is the paper the page opens on and it decides which rows
    // start editable.
    state_.current = state_.stocks[0];
    // Each binding the page opens becomes a FakePrinter over state_. The lambda captures this, so
    // it must be replaced before the fixture goes away.
    setup::SetParamPrinterFactory([this](const std::u16string&, const std::u16string&, const std::u16string&) {
      return std::make_unique<FakePrinter>(&state_);
    });
  }
  void TearDown() override {
    // Puts the real factory back so that no later test opens a fake that points at a destroyed
    // state_.
    setup::SetParamPrinterFactory(&setup::OpenParamPrinter);
    InstallerMachine::TearDown();
  }
  void Model(const char16_t* key, const char16_t* value) { SetSetupValue(u"TLX-R102(KOVZ)", key, value); }

  // Shows the page for an installed "TLX-R102(KOVZ)" and runs body on it.
  void OnPage(const std::function<void(setup::CInstallWizard&, setup::CParamConfig&)>& body) {
    // The script runs inside DoModalWithFont's modal loop. It answers the sibling queries (model,
    // printer name, installed flag, data file) before making the parameter page active, and each
    // activation is when the page opens a printer.
    setup::CInstallWizard wizard;
    kov::ui::SetModalScript([&](HWND dialog) {
      Pump();
      std::u16string model = u"TLX-R102(KOVZ)", gpd = u"kovz_label.gpd";
      wizard.ParamPage().QuerySiblings(setup::kSiblingModelName, reinterpret_cast<LPARAM>(&model));
      wizard.ParamPage().QuerySiblings(setup::kSiblingPrinterName, reinterpret_cast<LPARAM>(u"TLX-R102(KOVZ)(E)"));
      wizard.ParamPage().QuerySiblings(setup::kSiblingInstalled, 1);
      wizard.ParamPage().QuerySiblings(setup::kSiblingGpdName, reinterpret_cast<LPARAM>(&gpd));
      wizard.SetActivePage(setup::kPageParam);
      Pump();
      body(wizard, wizard.ParamPage());
      // Cancelling closes the wizard without finishing it, so anything saved must come from an
      // explicit SaveAllOption call in body.
      kov::ui::EndPropertySheet(dialog, IDCANCEL);
    });
    wizard.DoModalWithFont(u"MS Shell Dlg", 10);
    // Cleared so that a later modal dialog does not run this test's script again.
    kov::ui::SetModalScript(nullptr);
  }
  // Flattens the grid into one list: each group's name in brackets, followed by its rows' names.
  // This lets a single comparison check the whole layout.
  static std::vector<std::u16string> Groups(setup::CParamConfig& page) {
    std::vector<std::u16string> out;
    mfc::CMFCPropertyGridCtrl& grid = page.Grid();
    for (int g = 0; g < grid.GetPropertyCount(); ++g) {
      out.push_back(u"[" + grid.GetProperty(g)->GetName() + u"]");
      for (int r = 0; r < grid.GetProperty(g)->GetSubItemsCount(); ++r)
        out.push_back(grid.GetProperty(g)->GetSubItem(r)->GetName());
    }
    return out;
  }
  // Rows are found by their item data, which is the row id. The result is null when the page did
  // not create that row.
  static mfc::CMFCPropertyGridProperty* Row(setup::CParamConfig& page, int id) {
    return page.Grid().FindItemByData(static_cast<DWORD_PTR>(id));
  }
  // Order is width, length, left, right, top, bottom, the order the expected vectors use.
  static std::vector<bool> Editable(setup::CParamConfig& page) {
    std::vector<bool> out;
    for (int id : {setup::kRowWidth, setup::kRowLength, setup::kRowLeft, setup::kRowRight, setup::kRowTop,
                   setup::kRowBottom})
      out.push_back(Row(page, id)->IsAllowEdit());
    return out;
  }

  FakeState state_;
};

// Each row of the table gives the PaperOutMode, MediaType and PaperType keys and the Advanced
// group expected after the Paper group. A PaperType of 2 yields an Advanced group with no row in
// it.
TEST_F(ParamPage, GroupsAndRowsFollowTheModelsKeys) {
  const std::vector<std::u16string> paper = {u"[Paper]", u"Paper name", u"Width (0.1 mm)", u"Length (0.1 mm)",
                                             u"Left margin (0.1 mm)", u"Right margin (0.1 mm)",
                                             u"Top margin (0.1 mm)", u"Bottom margin (0.1 mm)"};
  struct Row {
    const char16_t* mode;
    const char16_t* media;
    const char16_t* type;
    std::vector<std::u16string> advanced;
  } rows[] = {
      {u"0", u"0", u"0", {}},
      {u"0", u"1", u"0", {u"[Advanced]", u"Media type"}},
      {u"0", u"0", u"2", {u"[Advanced]"}},
      {u"1", u"1", u"1", {u"[Advanced]", u"Operation mode", u"Media type", u"Paper type"}},
  };
  // Hides the status monitor row so that only the paper and advanced groups are compared.
  state_.newerMonitor = false;
  for (const Row& r : rows) {
    Model(u"PaperOutMode", r.mode);
    Model(u"MediaType", r.media);
    Model(u"PaperType", r.type);
    OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
      std::vector<std::u16string> expected = paper;
      expected.insert(expected.end(), r.advanced.begin(), r.advanced.end());
      EXPECT_EQ(Groups(page), expected);
    });
  }
}

TEST_F(ParamPage, OptionListsFollowTheMasksAndPicksStoreTheirBits) {
  Model(u"PaperOutMode", u"1");
  Model(u"MediaType", u"1");
  Model(u"PaperType", u"1");
  // Mask 23 (binary 10111) leaves bit 3 clear, so the stored mode matches no option and the row
  // shows empty text.
  state_.properties[setup::kPropOperationMode] = 3;  // not offered under mask 23
  // Mask 2 offers only bit 1, thermal direct, next to "Printer setting".
  state_.properties[setup::kPropThermalMask] = 2;
  OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
    mfc::CMFCPropertyGridProperty* mode = Row(page, setup::kRowPaperOutMode);
    EXPECT_EQ(mode->Options(),
              (std::vector<std::u16string>{u"Printer setting", u"Tear off", u"Peel off", u"Rewind", u"Cutter"}));
    EXPECT_EQ(mode->GetValue().text, u"");
    mfc::CMFCPropertyGridProperty* media = Row(page, setup::kRowMediaType);
    EXPECT_EQ(media->Options(), (std::vector<std::u16string>{u"Printer setting", u"Thermal direct"}));
    EXPECT_EQ(media->GetValue().text, u"");  // 0 (transfer) is not offered under mask 2
    EXPECT_EQ(Row(page, setup::kRowPaperType)->GetValue().text, u"Gap");
    // Only the options: a typed text is refused.
    EXPECT_FALSE(page.Grid().EditByUser(media, u"Ribbon"));
    ASSERT_TRUE(page.Grid().EditByUser(media, u"Thermal direct"));
    ASSERT_TRUE(page.Grid().EditByUser(mode, u"Cutter"));
    // The chosen option is stored as its bit number: "Cutter" is bit 4 of mask 23, and thermal
    // direct is 1.
    EXPECT_EQ(page.Choices().mediaType, 1);
    EXPECT_EQ(page.Choices().paperOutMode, 4);
    ASSERT_TRUE(page.Grid().EditByUser(mode, u"Printer setting"));
    // "Printer setting" is stored as 255 rather than as a bit number.
    EXPECT_EQ(page.Choices().paperOutMode, 255);
    page.SaveAllOption();
  });
  ASSERT_EQ(state_.saved.size(), 1u);
  EXPECT_EQ(state_.saved[0].mediaType, 1);
  EXPECT_EQ(state_.saved[0].paperOutMode, 255);
  // Paper type was never edited, so the printer's value 2 ("Gap") is saved unchanged.
  EXPECT_EQ(state_.saved[0].paperType, 2);
}

// The wizard's Help opens the user guide in the system's language: Chinese
// (2052) the Chinese guide, any other the English one.
TEST_F(ParamPage, HelpOpensTheGuideOfTheSystemsLanguage) {
  const struct {
    const char* lang;
    const char* guide;
  } rows[] = {{"1033", "D:\\Guide\\Guide_EN.pdf"}, {"2052", "D:\\Guide\\Guide_CN.pdf"}, {"1028", "D:\\Guide\\Guide_EN.pdf"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Restarts the machine with the given system language before the page is shown.
    Boot({"--arch", "9", "--lang", rows[i].lang});
    OnPage([&](setup::CInstallWizard& wizard, setup::CParamConfig&) {
      wizard.SendMessage(WM_COMMAND, setup::kIdHelp, 0);
      const std::vector<kov::LaunchRecord> launches = kov::ReadLaunchLog();
      ASSERT_FALSE(launches.empty()) << "row " << i;
      EXPECT_EQ(launches.back().program, rows[i].guide) << "row " << i;
      EXPECT_EQ(launches.back().operation, "open") << "row " << i;
    });
  }
}

// The printer's own paper when the page opens sets which rows take edits:
// "User defined" its size, a form nothing.
TEST_F(ParamPage, TheInitialPaperSetsTheEditableRows) {
  // The stock index picks the printer's current paper: 0 is a form, 1 is the user-defined paper
  // 256 (only width and length editable), and 2 is a form with margins.
  const struct {
    std::size_t stock;
    std::vector<bool> editable;
  } rows[] = {
      {0, std::vector<bool>(6, false)},
      {1, {true, true, false, false, false, false}},
      {2, std::vector<bool>(6, false)},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    state_.current = state_.stocks[rows[i].stock];
    OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
      ASSERT_NE(Row(page, setup::kRowFormName), nullptr) << "row " << i;
      EXPECT_EQ(Editable(page), rows[i].editable) << "row " << i;
    });
  }
}

TEST_F(ParamPage, PaperNamesAndSizes) {
  OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
    mfc::CMFCPropertyGridProperty* name = Row(page, setup::kRowFormName);
    EXPECT_EQ(name->Options(), (std::vector<std::u16string>{u"4 x 6", u"User defined", u"Label 50 x 30"}));
    EXPECT_EQ(Editable(page), std::vector<bool>(6, false));
    // User defined: only the size; a length above the maximum is the maximum.
    ASSERT_TRUE(page.Grid().EditByUser(name, u"User defined"));
    EXPECT_EQ(Editable(page), (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(page.Choices().paper.paperID, 256);
    // Margins stay locked on the user-defined paper, so this edit is refused.
    EXPECT_FALSE(page.Grid().EditByUser(Row(page, setup::kRowLeft), u"5"));
    ASSERT_TRUE(page.Grid().EditByUser(Row(page, setup::kRowLength), u"12000"));
    // 12000 is above the maximum length of 9990, so the maximum is kept. Likewise, a width of 20
    // below is raised to the minimum of 100.
    EXPECT_EQ(Row(page, setup::kRowLength)->GetValue().number, 9990);
    ASSERT_TRUE(page.Grid().EditByUser(Row(page, setup::kRowWidth), u"20"));
    EXPECT_EQ(Row(page, setup::kRowWidth)->GetValue().number, 100);
    EXPECT_EQ(page.Choices().paper.height, 9990);
    // An existing form: nothing to edit.
    ASSERT_TRUE(page.Grid().EditByUser(name, u"Label 50 x 30"));
    EXPECT_EQ(Editable(page), std::vector<bool>(6, false));
    EXPECT_EQ(page.Choices().paper.width, 500);
    // A new name of 40 characters: cut to 31 with the message, all editable.
    setup::ClearMessageTranscript();
    const std::u16string forty(40, u'x');
    ASSERT_TRUE(page.Grid().EditByUser(name, forty));
    // A new name longer than 31 characters is cut to 31 and shown once in a message. A name that
    // is not a known paper makes all six rows editable.
    EXPECT_EQ(name->GetValue().text, forty.substr(0, 31));
    EXPECT_EQ(page.Choices().paper.name, forty.substr(0, 31));
    ASSERT_EQ(setup::MessageTranscript().size(), 1u);
    EXPECT_EQ(setup::MessageTranscript()[0].text, u"A paper name has at most 31 characters; the name was cut.");
    EXPECT_EQ(Editable(page), std::vector<bool>(6, true));
    // The margins have an upper limit only: 900 on a paper 800 wide is 800.
    ASSERT_TRUE(page.Grid().EditByUser(Row(page, setup::kRowWidth), u"800"));
    ASSERT_TRUE(page.Grid().EditByUser(Row(page, setup::kRowRight), u"0"));
    ASSERT_TRUE(page.Grid().EditByUser(Row(page, setup::kRowLeft), u"900"));
    // Right margin is 0 and width is 800, so left is capped at 800. No lower limit applies: -20
    // for top is kept as typed.
    EXPECT_EQ(Row(page, setup::kRowLeft)->GetValue().number, 800);
    ASSERT_TRUE(page.Grid().EditByUser(Row(page, setup::kRowTop), u"-20"));
    EXPECT_EQ(page.Choices().paper.top, -20);
    // Beside the opposite margin: what the paper leaves once it is taken.
    const struct {
      int row;
      const char16_t* value;
      int32_t kept;
    } margins[] = {
        /*0*/ {setup::kRowLeft, u"0", 0},     {setup::kRowRight, u"100", 100},
        /*2*/ {setup::kRowLeft, u"900", 700}, {setup::kRowRight, u"900", 100},
        /*4*/ {setup::kRowTop, u"0", 0},      {setup::kRowBottom, u"100", 100},
        /*6*/ {setup::kRowTop, u"900", 200},  {setup::kRowBottom, u"900", 100},
    };
    // Each margin is capped at the paper's size minus the opposite margin. For example, with width
    // 800 and right 100, left 900 keeps 700; then right 900 keeps 800 - 700 = 100. With length
    // 300, top 900 beside bottom 100 keeps 200.
    for (std::size_t i = 0; i < std::size(margins); ++i) {
      ASSERT_TRUE(page.Grid().EditByUser(Row(page, margins[i].row), margins[i].value)) << "row " << i;
      EXPECT_EQ(Row(page, margins[i].row)->GetValue().number, margins[i].kept) << "row " << i;
    }
  });
}

TEST_F(ParamPage, StatusMonitorRowByPortAndVersion) {
  Model(u"EnableTray", u"1");
  // Bit 8 enables the row for a TUUSBC port, which is the port used here.
  Model(u"SupportLMonitorPort", u"8");
  state_.port = u"TUUSBC_TLX-R102(KOVZ)_1";
  OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
    mfc::CMFCPropertyGridProperty* tray = Row(page, setup::kRowTray);
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->IsEnabled());
    EXPECT_EQ(tray->GetValue().text, u"Install");
    EXPECT_EQ(page.Choices().enableTray, 1);
    // Only its two options: a typed text is refused and changes nothing.
    EXPECT_FALSE(tray->IsAllowEdit());
    EXPECT_FALSE(page.Grid().EditByUser(tray, u"Later"));
    EXPECT_EQ(tray->GetValue().text, u"Install");
  });
  state_.port = u"TUIP_lab";
  OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
    mfc::CMFCPropertyGridProperty* tray = Row(page, setup::kRowTray);
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->IsEnabled());
    EXPECT_EQ(tray->GetValue().text, u"Do not install");
    EXPECT_EQ(page.Choices().enableTray, 0);
  });
  state_.newerMonitor = false;
  // With the package's monitor not newer, the page creates no tray row, so Row returns null.
  OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) { EXPECT_EQ(Row(page, setup::kRowTray), nullptr); });
}

// The model's EnableTray is the row's first choice where the row is enabled
// (a USB class port with bit 8, a USB API port with bit 16); a value that is
// not one of the two choices is "Do not install".
TEST_F(ParamPage, TheTrayChoiceStartsFromTheModelsKeyWithinItsChoices) {
  // A port whose kind does not match the bits (a TUUSBC port under 16) disables the row.
  // EnableTray 2 or -1 is neither choice, so the row shows "Do not install". 24 is 8 and 16
  // together, which enables a USB port.
  const struct {
    const char16_t* enableTray;
    const char16_t* ports;
    const char16_t* port;
    bool enabled;
    const char16_t* shown;
  } rows[] = {
      {u"1", u"8", u"TUUSBC_TLX-R102(KOVZ)_1", true, u"Install"},
      {u"1", u"16", u"USB_TLX-R102(KOVZ)_1", true, u"Install"},
      {u"1", u"16", u"TUUSBC_TLX-R102(KOVZ)_1", false, u"Do not install"},
      {u"2", u"8", u"TUUSBC_TLX-R102(KOVZ)_1", true, u"Do not install"},
      {u"-1", u"8", u"TUUSBC_TLX-R102(KOVZ)_1", true, u"Do not install"},
      {u"0", u"24", u"USB_TLX-R102(KOVZ)_1", true, u"Do not install"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Model(u"EnableTray", rows[i].enableTray);
    Model(u"SupportLMonitorPort", rows[i].ports);
    state_.port = rows[i].port;
    OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
      mfc::CMFCPropertyGridProperty* tray = Row(page, setup::kRowTray);
      ASSERT_NE(tray, nullptr) << "row " << i;
      EXPECT_EQ(tray->IsEnabled(), rows[i].enabled) << "row " << i;
      EXPECT_EQ(tray->GetValue().text, rows[i].shown) << "row " << i;
      EXPECT_EQ(page.Choices().enableTray, rows[i].shown == std::u16string(u"Install") ? 1 : 0) << "row " << i;
    });
  }
}

// Leaving the page and coming back constructs a new FakePrinter, so opened rises from 1 to 2.
TEST_F(ParamPage, EachShowingReopensThePrinterAndAFailureLeavesTheGridEmpty) {
  OnPage([&](setup::CInstallWizard& wizard, setup::CParamConfig& page) {
    EXPECT_EQ(state_.opened, 1);
    wizard.SetActivePage(setup::kPageUninstall);
    Pump();
    wizard.SetActivePage(setup::kPageParam);
    Pump();
    EXPECT_EQ(state_.opened, 2);
    EXPECT_GT(page.Grid().GetPropertyCount(), 0);
    // The second binding knows the forms the first showing read.
    ASSERT_EQ(state_.known.size(), 2u);
    // The first binding is given no forms. The second is given exactly what the first returned
    // from SpoolerForms.
    EXPECT_TRUE(state_.known[0].empty());
    ASSERT_EQ(state_.known[1].size(), state_.forms.size());
    EXPECT_EQ(state_.known[1][1].name, u"Label 50 x 30");
  });
  // With binding failing, the grid stays empty, one message is shown, and SaveAllOption never
  // reaches Save.
  state_.initFails = true;
  setup::ClearMessageTranscript();
  OnPage([&](setup::CInstallWizard&, setup::CParamConfig& page) {
    EXPECT_EQ(page.Grid().GetPropertyCount(), 0);
    page.SaveAllOption();  // nothing bound: nothing written
  });
  EXPECT_TRUE(state_.saved.empty());
  ASSERT_FALSE(setup::MessageTranscript().empty());
  EXPECT_EQ(setup::MessageTranscript()[0].text, u"The new printer's settings could not be read.");
}

}  // namespace
