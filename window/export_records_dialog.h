// File > Export Records…: what the user chooses for the analysis table (which records, which
// values, shown texts or plain numbers) and where it goes, and the Qt dialogs that ask for it.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace veskar1::window {

enum class ExportRange { kAll, kVisible, kSelected, kTime };

struct ExportRecordsChoice {
  QString path;  // the file the user named
  ExportRange range = ExportRange::kAll;
  QString from, to;           // for kTime: typed UTC times ("2026-12-13 04:55", a date alone, ...)
  bool charted_only = false;  // only the values on the chart
  bool as_shown = false;      // the texts the panel shows instead of plain numbers
};

// What the window offers: the file name the Save As dialog starts from, whether there are
// selected rows to export, and the options chosen last (the dialog starts from them).
struct ExportRecordsOffer {
  QString suggested_path;
  bool has_selection = false;
  ExportRecordsChoice last;
};

// The options dialog alone (its file name comes from a Save As dialog after it).
class ExportRecordsDialog : public QDialog {
  Q_OBJECT

 public:
  ExportRecordsDialog(const ExportRecordsOffer& offer, QWidget* parent = nullptr);
  // The options as chosen; path is left empty.
  ExportRecordsChoice Choice() const;
  // Save As: taken only when the typed times name a time range; otherwise the dialog stays open
  // with what was typed, says what is wrong and puts the cursor in the field to correct.
  void accept() override;

 private:
  QButtonGroup* range_;
  QLineEdit* from_;
  QLineEdit* to_;
  QRadioButton* charted_only_;
  QRadioButton* as_shown_;
  QLabel* error_;  // why the typed times were refused
};

// The options dialog, then Save As; nothing when the user cancelled either.
std::optional<ExportRecordsChoice> AskExportRecords(QWidget* parent,
                                                    const ExportRecordsOffer& offer);

}  // namespace veskar1::window
