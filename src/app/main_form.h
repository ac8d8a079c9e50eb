// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window. Handler and method names follow the program's own design
// vocabulary: each handler is a few lines that call the core.
//
// The implementation is split by concern:
//   main_form.cpp          window design, start and close, window commands,
//                          the number boxes
//   main_form_table.cpp    table operations, adding files, drops, row interaction
//   main_form_address.cpp  address assignment, rebuild, restore order
//   main_form_merge.cpp    merge command, target dialog, image writer
//   main_form_config.cpp   configuration commands, automatic configuration
//   memory_map_window.cpp  the memory map window and its menu command

#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/file_table_model.h"  // EditorKind
#include "platform/file_access.h"   // FileVersion
#include "table/file_table.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace quarvel {

class FileDialog;
class FileTableModel;
class FileTableView;
class ImageList;
class MemoryMapWindow;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // --- controls (public so tests drive the real widgets) ---
  FileTableView* asg = nullptr;
  QLabel* lbl1 = nullptr;
  QLabel* lbl2 = nullptr;
  QLabel* lbl3 = nullptr;
  QLineEdit* edtBinPath = nullptr;
  QLineEdit* edtOffset = nullptr;
  QLineEdit* edtFill = nullptr;
  QPushButton* btnacOpenBin = nullptr;
  QPushButton* btnacOrgRows = nullptr;
  QPushButton* btnacReMap = nullptr;
  QPushButton* btnacResetOffset = nullptr;
  QPushButton* btnacAddNewRow = nullptr;
  QPushButton* btnacClearRows = nullptr;
  QPushButton* btnacMerge = nullptr;
  QPushButton* btnacExit = nullptr;
  QCheckBox* chkLockOffset = nullptr;
  QComboBox* cbbInsertType = nullptr;

  // --- menu ---
  QMenuBar* MainMenu1 = nullptr;
  QMenu* N1 = nullptr;  // 文件
  QMenu* N9 = nullptr;  // 编辑
  QMenu* N2 = nullptr;  // 帮助

  // --- action list ---
  QAction* acNew = nullptr;
  QAction* acOpenCfg = nullptr;
  QAction* acSaveCfg = nullptr;
  QAction* acSaveas = nullptr;
  QAction* acCut = nullptr;
  QAction* acCopy = nullptr;
  QAction* acPaste = nullptr;
  QAction* acCountchars = nullptr;
  QAction* acAbout = nullptr;
  QAction* acUndo = nullptr;
  QAction* acHintColor = nullptr;
  QAction* acMulLine = nullptr;
  QAction* acHexSetup = nullptr;
  QAction* acBackColor = nullptr;
  QAction* actClear = nullptr;
  QAction* actSelAll = nullptr;
  QAction* acOpenBin = nullptr;
  QAction* acSaveBin = nullptr;
  QAction* acMerge = nullptr;
  QAction* acExit = nullptr;
  QAction* acAddNewRow = nullptr;
  QAction* acClearRows = nullptr;
  QAction* acReMap = nullptr;
  QAction* acOrgRows = nullptr;
  QAction* acOffsetReset = nullptr;
  QAction* acStayTop = nullptr;
  QAction* acAtuoLoadCfg = nullptr;
  QAction* acMemoryMap = nullptr;
  QAction* acImageBase = nullptr;

  ImageList* ImageList1 = nullptr;
  FileDialog* OpenDialog = nullptr;
  FileDialog* SaveDialog = nullptr;

  // --- state fields ---
  bool FRowSelectMode = true;
  bool FInsertMode = false;
  QString FCfgFileName;
  QString FBinFileName;
  QString FTargetFileName;
  // The address image byte 0 stands for (编辑 > 映像基地址…), 0 at start:
  // record and ELF files are added at their own address less it, and the
  // merge's records carry it.
  uint32_t FImageBase = 0;

  // The core store behind the grid and its Qt model.
  FileTable& Table() { return table_; }
  FileTableModel* Model() const { return model_; }

  // --- start, close and window commands (main_form.cpp) ---
  void FormCreate();
  void FormClose();
  void cbbInsertTypeChange();
  void acStayTopExecute();
  void acAboutExecute();
  void acExitExecute();
  QString AboutText() const;

  // --- number boxes (main_form.cpp) ---
  bool edtOffsetKeyPress(QChar key);  // true: the key is kept
  bool edtFillKeyPress(QChar key);
  void edtOffsetExit();
  void edtFillExit();
  void acOffsetResetExecute();

  // --- table operations (main_form_table.cpp) ---
  QString GetCell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  int RowCount() const;
  void SetRowCount(int n);
  void AppendRow();
  void RemoveRow(int row);
  void MoveRow(int from, int to);
  void SelectRow(int row);
  void FocusCell(int col, int row);
  void SetRowSelectMode(bool on);
  void RenumberIndexColumn();
  void SortRows(const std::vector<int>& keys);
  void SetCellFontColor(int col, int row, CellColor color);
  void AttachDataImage(int col, int row, int image);
  void ClearFirstRow();

  // --- adding files (main_form_table.cpp) ---
  bool SelectSourceFile();
  void acOpenBinExecute();
  void acAddNewRowExecute();
  void AddBinFile(const QString& fileName, uint32_t offset, bool lock);
  int GetMaxIndex() const;
  void SetRowData(int index, const QString& fileName, uint32_t offset, bool lock);
  // Paths as the bytes of the names on disk, which need not be UTF-8.
  void WMDropFiles(const std::vector<std::string>& paths);

  // --- display and editing rules of the grid (main_form_table.cpp): what
  // the model says of one cell ---
  void asgGetDisplText(int col, int row, QString& value) const;
  void asgGetAlignment(int col, int row, Qt::Alignment& align) const;
  void asgCanEditCell(int col, int row, bool& canEdit) const;
  void asgGetEditorType(int col, int row, EditorKind& kind) const;

  // --- row interaction (main_form_table.cpp) ---
  void asgClickCell(int row, int col);
  void asgDblClickCell(int row, int col);
  void asgExit();
  void asgEditChange(int col, int row, const QString& text);
  void asgEllipsClick(int col, int row, QString& text);
  void asgEditCellDone(int col, int row);
  void asgAutoAddRow(int row);
  void asgAutoInsertRow(int row);
  void asgAutoDeleteRow(int row);
  void acClearRowsExecute();

  // --- addresses (main_form_address.cpp) ---
  bool UpdateAddresses(bool Check);
  void RebuildAddresses();
  void acReMapExecute();
  void acOrgRowsExecute();

  // --- merge (main_form_merge.cpp) ---
  void acMergeExecute();
  bool SelectTargetFile();
  bool MergeToFile(const QString& targetPath);
  void acSaveBinExecute();

  // --- configuration (main_form_config.cpp) ---
  // On failure `why` (when given) names the file and the reason.
  bool LoadCfgFile(const QString& fileName, QString* why = nullptr);
  bool SaveCfgFile(const QString& fileName, QString* why = nullptr);
  // Whether the file may be saved over: it is as this window last read or
  // wrote it, or the user says so. False when the user says no.
  bool MaySaveOver(const QString& fileName);
  void acOpenCfgExecute();
  void acSaveCfgExecute();
  void acAtuoLoadCfgExecute();
  QString AutoCfgFileName() const;
  void AutoLoadCfg();
  void AutoSaveCfg();

  // --- memory map (memory_map_window.cpp) ---
  // Opens the map window, or raises it when it is open.
  void acMemoryMapExecute();

  // --- image base (main_form_table.cpp) ---
  // Asks for the image base; rows of record and ELF files placed at their
  // own address less the old base follow it.
  void acImageBaseExecute();

 signals:
  // After FormClose, whichever way the window was closed.
  void FormClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void CreateActions();
  void CreateMenu();
  void ConnectHandlers();
  // Keyboard focus back to the main window after a refusal or warning box.
  void TakeFocus();
  QModelIndex ModelCell(int col, int row) const;
  // Adds one file and shows what refused it. `cameAsText`: the path went
  // through a QString, where bytes that are not UTF-8 became U+FFFD.
  void AddPath(const std::string& path, uint32_t offset, bool lock, bool cameAsText);

  FileTable table_;
  // The configuration files this window read or wrote, each in the state it
  // left it (nullopt: there was none).
  std::map<QString, std::optional<FileVersion>> cfgStates_;
  FileTableModel* model_ = nullptr;
  MemoryMapWindow* memoryMap_ = nullptr;  // made when first opened
};

}  // namespace quarvel
