// File > Export Records…: what the user chooses for the analysis table (which records, which
// values, shown texts or plain numbers) and where it goes, and the Qt dialogs that ask for it.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QButtonGroup;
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

// What the window offers: the file name the Save As dialog starts from, and whether there are
// selected rows to export.
struct ExportRecordsOffer {
  QString suggested_path;
  bool has_selection = false;
};

// The options dialog alone (its file name comes from a Save As dialog after it).
class ExportRecordsDialog : public QDialog {
  Q_OBJECT

 public:
  ExportRecordsDialog(const ExportRecordsOffer& offer, QWidget* parent = nullptr);
  // The options as chosen; path is left empty.
  ExportRecordsChoice Choice() const;

 private:
  QButtonGroup* range_;
  QLineEdit* from_;
  QLineEdit* to_;
  QRadioButton* charted_only_;
  QRadioButton* as_shown_;
};

// The options dialog, then Save As; nothing when the user cancelled either.
std::optional<ExportRecordsChoice> AskExportRecords(QWidget* parent,
                                                    const ExportRecordsOffer& offer);

}  // namespace veskar1::window
