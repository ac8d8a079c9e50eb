// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One shared open or save dialog object. Every command sets file name,
// filter, default extension and title right before Execute(); the object
// remembers the filter entry selected the last time it was confirmed.

#include <QString>

class QWidget;

namespace quarvel {

class FileDialog {
 public:
  enum class Kind { Open, Save };
  explicit FileDialog(Kind kind) : kind_(kind) {}

  QString FileName;    // in: initial name; out: the chosen full path, with the system's separators
  QString Filter;      // "Bin File (*.bin)|*.bin|Any file (*.*)|*.*"
  // "Bin": added when a name is typed without extension; an existing file
  // whose name differs from the result in letter case alone is then taken.
  QString DefaultExt;
  QString Title;

  // Runs the dialog modally (a real QFileDialog). Open: path and file must
  // exist. Save: asks before overwriting and before creating a new file.
  // Returns true when confirmed.
  bool Execute(QWidget* parent);

  int FilterIndex() const { return filterIndex_; }  // 1-based, as remembered
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
  int filterIndex_ = 1;
};

}  // namespace quarvel
