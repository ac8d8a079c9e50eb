// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_form.h"


#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "app/application.h"
#include "app/design_font.h"
#include "app/file_dialog.h"
#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/image_list.h"
#include "hex/hex_text.h"

namespace quarvel {

namespace {

// Builds the fixed-size main window in code and handles its start, its close, the window commands
// and the two number boxes. Menu entries and push buttons share one set of actions, so either way
// in reaches the same handler method. FormCreate sets the start state and ends with AutoLoadCfg;
// closeEvent goes through FormClose to AutoSaveCfg before it emits FormClosed. Keys, input method
// text and focus changes of the offset and fill boxes pass through eventFilter first, which
// refuses characters and has the text normalised when focus moves on.
constexpr int kClientWidth = 699;
constexpr int kClientHeight = 323;
// Both the start text of the number boxes and the text put back when normalising runs out of
// memory.
const char* const kOffsetInitial = "0x00000000";
const char* const kFillInitial = "0xFF";

QFont FormFont() { return DesignFont(QStringLiteral("Tahoma"), 11); }

}  // namespace

// Qt::CustomizeWindowHint drops the default title bar buttons, so just the hints listed here
// count: there is no maximize button, in keeping with the fixed size.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(MainIcon());
  // Child widgets inherit this font unless they set their own, so it is set before any are made.
  setFont(FormFont());

  model_ = new FileTableModel(table_, this);
  // The ratio picks the drawn size: at 1.5 the 18-pixel images become 27, which exists as drawn;
  // at 1.75 they become 32, scaled down from 36. The list and both dialogs get no parent here, so
  // the destructor deletes them.
  ImageList1 = new ImageList(qApp->devicePixelRatio());
  OpenDialog = new FileDialog(FileDialog::Kind::Open);
  SaveDialog = new FileDialog(FileDialog::Kind::Save);

  // The order is fixed by the pointers: menu and controls use the actions, CreateControls measures
  // MainMenu1 for the window height, and ConnectHandlers needs the grid and the combo box.
  CreateActions();
  CreateMenu();
  CreateControls();
  ConnectHandlers();

  // An exception leaving the constructor would end the program, as main catches nothing. Caught
  // here, it leaves a window that still opens, with the start state set as far as FormCreate got.
  try {
    FormCreate();
  } catch (const std::exception& e) {
    ShowFailureBox(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowFailureBox(QStringLiteral("Unknown failure"));
  }
}

// Members are destroyed after this body and child widgets later still, in the base class. Left to
// that, the grid would outlive table_, so it is deleted by hand, ahead of the model.
TForm1::~TForm1() {
  // The view and the model go before the table they show.
  delete asg;
  asg = nullptr;
  delete model_;
  model_ = nullptr;
  // The grid was given this list in CreateControls, so it goes after the grid.
  delete ImageList1;
  delete OpenDialog;
  delete SaveDialog;
}

// Works from a table: each row names the member to fill, and one loop makes the QAction and stores
// it there. Until the loop has run, the action members are null.
void TForm1::CreateActions() {
  struct Design {
    // Address of the form's member, through which the loop hands back the new action.
    QAction** action;
    const char* name;
    const char* category;
    const char* caption;
    // Stored as the imageIndex property; no icon is set from it here.
    int image;
    const char* shortcut;
    bool check;
    // Decides whether the shortcut becomes live. It does not connect anything, so it has to agree
    // with the list in ConnectHandlers.
    bool hasHandler;
    const char* hint;
  };
  // Actions without a handler keep their design shortcut as data only: a Qt
  // shortcut would swallow Del, Ctrl+C and the rest before the focused control
  // sees them.
  const Design designs[] = {
      {&acNew, "acNew", "File", "&New", 0, "F2", false, false, "New|Open a new file"},
      {&acOpenCfg, "acOpenCfg", "File", QT_TR_NOOP("打开配置"), 1, "Ctrl+O", false, true, "Open|Open an existing file"},
      {&acSaveCfg, "acSaveCfg", "File", QT_TR_NOOP("保存配置"), 2, "Ctrl+S", false, true, "Save|Save the current file"},
      {&acSaveas, "acSaveas", "File", QT_TR_NOOP("另存为"), 2, "", false, false, "Save as|Save the current file with a new name"},
      {&acCut, "acCut", "Edit", "Cu&t", 3, "Ctrl+X", false, false, "Cut|Cut to the clipboard"},
      {&acCopy, "acCopy", "Edit", "&Copy", 4, "Ctrl+C", false, false, "Copy|Copy to the clipboard"},
      {&acPaste, "acPaste", "Edit", "&Paste", 5, "Ctrl+V", false, false, "Paste|Paste from the clipboard"},
      {&acCountchars, "acCountchars", "Options", "&Count chars...", 14, "", false, false, "Count|Count the number of characters"},
      {&acAbout, "acAbout", "Help", QT_TR_NOOP("关于"), -1, "", false, true, "About|Dispay information about the program"},
      {&acUndo, "acUndo", "Edit", "&Undo", 6, "Ctrl+Z", false, false, "Undo|Undo the last editing operation"},
      {&acHintColor, "acHintColor", "Options", "&Hint Color...", -1, "", false, false, "Hint Color|Change the color of the fly-by hints"},
      {&acMulLine, "acMulLine", "View", "MulLine", 8, "", true, false, "Multi Line|Multi Line"},
      {&acHexSetup, "acHexSetup", "Options", "Hex Setup...", 10, "", false, false, "Hex Setting|Hex view setting"},
      {&acBackColor, "acBackColor", "Options", "&Background Color...", -1, "", false, false, "Back Color|Change the edit background color"},
      {&actClear, "actClear", "Edit", "&Delete", -1, "Del", false, false, ""},
      {&actSelAll, "actSelAll", "Edit", "Select&All", -1, "Ctrl+A", false, false, ""},
      {&acOpenBin, "acOpenBin", "File", QT_TR_NOOP("浏览"), -1, "", false, true, ""},
      {&acSaveBin, "acSaveBin", "File", QT_TR_NOOP("ac保存二进制文件"), -1, "", false, true, ""},
      {&acMerge, "acMerge", "File", QT_TR_NOOP("合并"), -1, "", false, true, ""},
      {&acExit, "acExit", "File", QT_TR_NOOP("退出"), -1, "Alt+F4", false, true, "Exit|Close the application"},
      {&acAddNewRow, "acAddNewRow", "Edit", QT_TR_NOOP("添加"), -1, "", false, true, ""},
      {&acClearRows, "acClearRows", "Edit", QT_TR_NOOP("清空"), -1, "", false, true, ""},
      {&acReMap, "acReMap", "Edit", QT_TR_NOOP("重建地址"), -1, "", false, true, ""},
      {&acOrgRows, "acOrgRows", "Edit", QT_TR_NOOP("恢复序号"), -1, "", false, true, ""},
      {&acOffsetReset, "acOffsetReset", "Edit", QT_TR_NOOP("清零"), -1, "", false, true, ""},
      {&acStayTop, "acStayTop", "File", QT_TR_NOOP("窗口置顶"), -1, "", true, true, ""},
      {&acAtuoLoadCfg, "acAtuoLoadCfg", "File", QT_TR_NOOP("自动保存配置"), -1, "", true, true, ""},
      {&acMemoryMap, "acMemoryMap", "Edit", QT_TR_NOOP("内存映射图"), -1, "", false, true, ""},
      {&acImageBase, "acImageBase", "Edit", QT_TR_NOOP("映像基地址…"), -1, "", false, true, ""},
  };
  for (const Design& d : designs) {
    // QT_TR_NOOP merely marks a caption; the lookup happens here, once. The language must
    // therefore be installed before the form is made, as main does.
    auto* action = new QAction(tr(d.caption), this);
    action->setObjectName(QString::fromLatin1(d.name));
    action->setProperty("category", QString::fromLatin1(d.category));
    action->setProperty("imageIndex", d.image);
    const QKeySequence key(QString::fromLatin1(d.shortcut));
    action->setProperty("designShortcut", key);
    // Ctrl+S of acSaveCfg goes live; Ctrl+C of acCopy stays a property; acAbout has a handler but
    // an empty sequence, so nothing is set.
    if (d.hasHandler && !key.isEmpty()) action->setShortcut(key);
    action->setCheckable(d.check);
    // Hints are kept, never shown: no status bar, no tool tips.
    action->setStatusTip(QString::fromUtf8(d.hint));
    action->setWhatsThis(QString::fromUtf8(d.hint));
    *d.action = action;
    // Attaches the action to the window as well, so those in no menu, such as acOpenBin, belong to
    // a widget too. Qt needs that for a shortcut to work.
    addAction(action);
  }
}

void TForm1::CreateMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  // The object name already holds the action's own name, so the name of the menu entry is kept
  // beside it as a property.
  auto item = [](QAction* action, const char* name) {
    action->setProperty("menuItem", QString::fromLatin1(name));
    return action;
  };
  auto separator = [](QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
  };

  N1 = MainMenu1->addMenu(tr("文件"));
  N1->setObjectName(QStringLiteral("N1"));
  N1->addAction(item(acOpenCfg, "N3"));
  N1->addAction(item(acSaveCfg, "N4"));
  separator(N1, "N8");
  N1->addAction(item(acAtuoLoadCfg, "N15"));
  N1->addAction(item(acStayTop, "acStayTop1"));
  separator(N1, "N5");
  N1->addAction(item(acExit, "N6"));

  N9 = MainMenu1->addMenu(tr("编辑"));
  N9->setObjectName(QStringLiteral("N9"));
  N9->addAction(item(acReMap, "N10"));
  N9->addAction(item(acOrgRows, "N11"));
  separator(N9, "N12");
  N9->addAction(item(acClearRows, "N13"));
  N9->addAction(item(acMerge, "N14"));
  N9->addAction(item(acMemoryMap, "N16"));
  N9->addAction(item(acImageBase, "N17"));

  N2 = MainMenu1->addMenu(tr("帮助"));
  N2->setObjectName(QStringLiteral("N2"));
  N2->addAction(item(acAbout, "N7"));
}

// Places everything by fixed coordinates within `client`, without a layout; a changed size or
// position moves nothing else along.
void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  // `out` is a reference to the form's member, so the helper sets the member itself. The text is
  // translated here, while `edit` takes its text as it stands.
  auto label = [client](QLabel*& out, const char* name, const char* text, QRect geometry) {
    out = new QLabel(tr(text), client);
    out->setObjectName(QString::fromLatin1(name));
    out->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    out->setGeometry(geometry);
  };
  auto edit = [client](QLineEdit*& out, const char* name, const char* text, QRect geometry) {
    out = new QLineEdit(QString::fromUtf8(text), client);
    out->setObjectName(QString::fromLatin1(name));
    out->setGeometry(geometry);
    // Dropped files belong to the window, not to the text.
    out->setAcceptDrops(false);
  };
  auto button = [client](QPushButton*& out, const char* name, QAction* action, QRect geometry) {
    // The caption is copied from the action now; a later change of the action's text does not
    // reach the button.
    out = new QPushButton(action->text(), client);
    out->setObjectName(QString::fromLatin1(name));
    out->setGeometry(geometry);
    out->setAutoDefault(false);
    // Goes through trigger() rather than calling a handler, so a click and a menu choice take the
    // same path.
    connect(out, &QPushButton::clicked, action, [action]() { action->trigger(); });
  };

  // Labels first, so that the boxes they overlap are drawn above them.
  label(lbl3, "lbl3", QT_TR_NOOP("源文件："), QRect(8, 267, 57, 21));
  // Spans x 8 to 64 while edtOffset starts at 56, so nine pixels lie under the box.
  label(lbl2, "lbl2", QT_TR_NOOP("偏移量："), QRect(8, 296, 57, 21));
  label(lbl1, "lbl1", QT_TR_NOOP("填充"), QRect(338, 295, 26, 21));

  asg = new FileTableView(client);
  asg->setObjectName(QStringLiteral("asg"));
  asg->setGeometry(0, 0, kClientWidth, 255);
  asg->SetImageList(ImageList1);
  asg->SetFileModel(model_);

  edit(edtBinPath, "edtBinPath", "", QRect(56, 264, 443, 21));
  button(btnacOpenBin, "btnacOpenBin", acOpenBin, QRect(505, 264, 36, 21));
  button(btnacOrgRows, "btnacOrgRows", acOrgRows, QRect(555, 260, 64, 25));
  button(btnacReMap, "btnacReMap", acReMap, QRect(625, 261, 64, 25));
  edit(edtOffset, "edtOffset", kOffsetInitial, QRect(56, 292, 74, 21));
  button(btnacResetOffset, "btnacResetOffset", acOffsetReset, QRect(136, 292, 30, 21));

  chkLockOffset = new QCheckBox(tr("锁定 "), client);
  chkLockOffset->setObjectName(QStringLiteral("chkLockOffset"));
  chkLockOffset->setGeometry(172, 294, 59, 17);

  cbbInsertType = new QComboBox(client);
  cbbInsertType->setObjectName(QStringLiteral("cbbInsertType"));
  // The order carries meaning: cbbInsertTypeChange takes index 1 as insert mode. Index 0 matches
  // the FInsertMode = false that FormCreate sets.
  cbbInsertType->addItems({tr("文件截断"), tr("文件插入")});
  cbbInsertType->setCurrentIndex(0);
  cbbInsertType->setEditable(false);
  cbbInsertType->setGeometry(237, 292, 95, 21);

  edit(edtFill, "edtFill", kFillInitial, QRect(370, 292, 31, 21));
  button(btnacAddNewRow, "btnacAddNewRow", acAddNewRow, QRect(415, 291, 64, 25));
  button(btnacClearRows, "btnacClearRows", acClearRows, QRect(485, 291, 64, 25));
  button(btnacMerge, "btnacMerge", acMerge, QRect(555, 291, 64, 25));
  button(btnacExit, "btnacExit", acExit, QRect(625, 291, 64, 25));

  const QList<QWidget*> tabOrder = {btnacExit,     asg,          btnacMerge,   btnacClearRows,
                                    btnacAddNewRow, btnacReMap,  btnacOrgRows, edtFill,
                                    edtBinPath,    btnacOpenBin, edtOffset,    btnacResetOffset,
                                    chkLockOffset, cbbInsertType};
  // Each call links one pair, so the calls must run in list order: 14 widgets give 13 links, from
  // btnacExit to cbbInsertType.
  for (int i = 0; i + 1 < tabOrder.size(); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

  // Just these two boxes are filtered; edtBinPath takes any text.
  edtOffset->installEventFilter(this);
  edtFill->installEventFilter(this);

  // The client area is fixed; the menu bar sits above it.
  setFixedSize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
}

void TForm1::ConnectHandlers() {
  // The action pointers are copied into this array, so CreateActions must have run before.
  const std::pair<QAction*, void (TForm1::*)()> handlers[] = {
      {acOpenCfg, &TForm1::acOpenCfgExecute},
      {acSaveCfg, &TForm1::acSaveCfgExecute},
      {acAbout, &TForm1::acAboutExecute},
      {acOpenBin, &TForm1::acOpenBinExecute},
      {acSaveBin, &TForm1::acSaveBinExecute},
      {acMerge, &TForm1::acMergeExecute},
      {acExit, &TForm1::acExitExecute},
      {acAddNewRow, &TForm1::acAddNewRowExecute},
      {acClearRows, &TForm1::acClearRowsExecute},
      {acReMap, &TForm1::acReMapExecute},
      {acOrgRows, &TForm1::acOrgRowsExecute},
      {acOffsetReset, &TForm1::acOffsetResetExecute},
      {acStayTop, &TForm1::acStayTopExecute},
      {acAtuoLoadCfg, &TForm1::acAtuoLoadCfgExecute},
      {acMemoryMap, &TForm1::acMemoryMapExecute},
      {acImageBase, &TForm1::acImageBaseExecute},
  };
  for (const auto& [action, handler] : handlers)
    connect(action, &QAction::triggered, this, handler);
  // `activated` fires for a choice by the user, not for setCurrentIndex. Code that changes the
  // index has to set FInsertMode itself.
  connect(cbbInsertType, &QComboBox::activated, this, &TForm1::cbbInsertTypeChange);

  // Arguments pass by position: the two click handlers take row then column, the edit handlers
  // column then row. Both are int, so the compiler would not notice a swap.
  connect(asg, &FileTableView::clickCell, this, &TForm1::asgClickCell);
  connect(asg, &FileTableView::dblClickCell, this, &TForm1::asgDblClickCell);
  connect(asg, &FileTableView::focusLeft, this, &TForm1::asgExit);
  connect(asg, &FileTableView::editChange, this, &TForm1::asgEditChange);
  // The handler takes the text by reference and can change it for the sender. That needs a direct
  // call; a queued connection would break it.
  connect(asg, &FileTableView::ellipsClick, this, &TForm1::asgEllipsClick);
  connect(asg, &FileTableView::editCellDone, this, &TForm1::asgEditCellDone);
  connect(asg, &FileTableView::autoDeleteRow, this, &TForm1::asgAutoDeleteRow);
}

void TForm1::FormCreate() {
  setAcceptDrops(true);

  // Comes before the steps that work on the grid and its cells.
  SetUpTable(table_);
  // A name typed into the path box is read from the current folder until
  // the list is saved or another is opened.
  table_.SetSourceFolder({});
  FRowSelectMode = true;
  FInsertMode = false;
  SetRowSelectMode(true);
  FocusCell(colFileName, 1);

  FCfgFileName.clear();
  FBinFileName.clear();
  FTargetFileName.clear();

  // Last, so that the resets above cannot wipe what it loads.
  AutoLoadCfg();
}

void TForm1::FormClose() { AutoSaveCfg(); }

// The close is always accepted; nothing here can keep the window open. FormClosed comes last, so
// its receivers run after AutoSaveCfg.
void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
  emit FormClosed();
}

void TForm1::cbbInsertTypeChange() { FInsertMode = cbbInsertType->currentIndex() == 1; }

void TForm1::acStayTopExecute() {
  // Qt flips the check mark before it emits `triggered`, so this is already the new state.
  const bool on = acStayTop->isChecked();
  // Without a change there is no reason to re-create the window.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  // Changing the flag re-creates the native window; it comes back where it was.
  const QRect where = geometry();
  // Must be read before setWindowFlag, which hides the window. A window not yet shown stays
  // hidden.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  setGeometry(where);
  if (visible) {
    show();
    activateWindow();
  }
}

QString TForm1::AboutText() const {
  return QString::fromUtf8(kAppTitle) + QStringLiteral(", just for Merge Bin files. have fun.") +
         QStringLiteral("\r\r") +
         QStringLiteral("Written for the engineers who put many binaries into one flash.");
}

void TForm1::acAboutExecute() {
  // A carriage return alone does not break a line here.
  QString shown = AboutText();
  // Works on the copy to show: the two carriage returns become two line feeds, hence an empty line
  // between the paragraphs.
  shown.replace(u'\r', u'\n');
  QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), shown, QMessageBox::Ok,
                  this);
  box.exec();
}

// Ends in closeEvent, just like the title bar's close button, so the same saving step runs.
void TForm1::acExitExecute() { close(); }

bool TForm1::edtOffsetKeyPress(QChar key) { return IsHexKeyChar(key.unicode()); }

bool TForm1::edtFillKeyPress(QChar key) { return IsHexKeyChar(key.unicode()); }

void TForm1::edtOffsetExit() {
  // Runs during event delivery, which Qt does not let exceptions cross, so running out of memory
  // is dealt with on the spot.
  try {
    edtOffset->setText(QString::fromStdString(NormaliseOffsetText(edtOffset->text().toStdString())));
  } catch (const std::bad_alloc&) {
    edtOffset->setText(QString::fromLatin1(kOffsetInitial));
  }
}

void TForm1::edtFillExit() {
  try {
    edtFill->setText(QString::fromStdString(NormaliseFillText(edtFill->text().toStdString())));
  } catch (const std::bad_alloc&) {
    edtFill->setText(QString::fromLatin1(kFillInitial));
  }
}

void TForm1::acOffsetResetExecute() {
  edtOffset->setText(QStringLiteral("0x") + QString::fromStdString(FormatHex(0, 8)));
}

// Returning true swallows the event. Refused keys end that way; whatever breaks out of the switch
// goes on to the box.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edtOffset && watched != edtFill) return QMainWindow::eventFilter(watched, event);
  const bool offset = watched == edtOffset;
  auto keep = [this, offset](QChar c) { return offset ? edtOffsetKeyPress(c) : edtFillKeyPress(c); };
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Swallowed before the box sees it, so Return neither enters anything nor makes the box emit
      // returnPressed.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
      // Shortcuts such as Ctrl+C and keys without a character are the box's.
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) break;
      // One key event can carry several characters; a single refused one drops the whole event.
      for (QChar c : key->text()) {
        // Backspace and printable characters are judged. Other control characters, such as Tab
        // (0x09), Escape (0x1B) and Delete (0x7F), pass unjudged so that they keep working.
        const bool judged = c == u'\b' || (c.unicode() >= 0x20 && c.unicode() != 0x7F);
        if (judged && !keep(c)) return true;
      }
      break;
    }
    case QEvent::InputMethod: {
      auto* input = static_cast<QInputMethodEvent*>(event);
      for (QChar c : input->commitString())
        if (!keep(c)) {
          // One refused character empties the whole commit, but the event still goes on, so the
          // box can finish its composition.
          input->setCommitString(QString());
          // The loop must end here: the string it walks has just been replaced.
          break;
        }
      break;
    }
    case QEvent::FocusOut: {
      // Only a move to another control counts; switching windows or opening a
      // menu leaves the text alone.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      // Normalises first, then lets the box handle the focus loss itself.
      if (offset)
        edtOffsetExit();
      else
        edtFillExit();
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::TakeFocus() { activateWindow(); }

}  // namespace quarvel
