// The Export Records options dialog and its Save As dialog.
#include "window/export_records_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "window/export_commands.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

namespace {

// Qt separates the filters with ";;": CSV files first, then any file.
constexpr char kTableFilter[] = "CSV Files (*.csv);;All Files (*)";

// A group of two or more exclusive choices, the first checked.
QGroupBox* ChoiceGroup(const QString& title, std::initializer_list<QRadioButton*> buttons,
                       QButtonGroup* group) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  int id = 0;
  for (QRadioButton* button : buttons) {
    // Ids run 0, 1, 2… in the order given. The range group's ids therefore match ExportRange's
    // order (kAll 0, kVisible 1, kSelected 2, kTime 3), which Choice and the restoring of the last
    // choice cast directly. The list must not be empty, since its first button is dereferenced.
    group->addButton(button, id++);
    layout->addWidget(button);
  }
  (*buttons.begin())->setChecked(true);
  return box;
}

QRadioButton* Radio(const QString& text, const char* name) {
  auto* button = new QRadioButton(text);
  button->setObjectName(name);
  return button;
}

}  // namespace

ExportRecordsDialog::ExportRecordsDialog(const ExportRecordsOffer& offer, QWidget* parent)
    : QDialog(parent), range_(new QButtonGroup(this)) {
  setObjectName("ExportRecordsDialog");
  setWindowTitle("Export Records");
  KeepTitleWhole(this);
  auto* selected = Radio("The &selected rows of the records table", "RangeSelected");
  // Nothing selected disables this choice. Since the group checks All first, a disabled button is
  // never checked at the start.
  selected->setEnabled(offer.has_selection);
  auto* time = Radio("A &UTC time range:", "RangeTime");
  QGroupBox* range_box =
      ChoiceGroup("Records",
                  {Radio("&All records", "RangeAll"),
                   Radio("The chart's &visible range", "RangeVisible"), selected, time},
                  range_);
  from_ = new QLineEdit;
  from_->setObjectName("TimeFrom");
  to_ = new QLineEdit;
  to_->setObjectName("TimeTo");
  for (QLineEdit* edit : {from_, to_}) edit->setPlaceholderText("YYYY-MM-DD HH:MM:SS");
  auto* times = new QFormLayout;
  times->addRow("from", from_);
  times->addRow("to", to_);
  // The range box's layout is the QVBoxLayout that ChoiceGroup made, so the cast holds. The from
  // and to fields sit under the time choice.
  static_cast<QVBoxLayout*>(range_box->layout())->addLayout(times);
  error_ = new QLabel;
  error_->setObjectName("TimeError");
  error_->setStyleSheet("color: #b00000");
  error_->setWordWrap(true);
  error_->hide();
  range_box->layout()->addWidget(error_);
  const auto enable_times = [this, time] {
    from_->setEnabled(time->isChecked());
    to_->setEnabled(time->isChecked());
  };
  connect(time, &QRadioButton::toggled, this, enable_times);
  // toggled fires only on a change, so the call sets the fields' first state: disabled, since All
  // is checked.
  enable_times();

  charted_only_ = Radio("Those on the &chart", "ValuesCharted");
  QGroupBox* values_box =
      ChoiceGroup("Values", {Radio("All &55", "ValuesAll"), charted_only_}, new QButtonGroup(this));
  // "&&" shows a literal ampersand rather than marking a shortcut.
  as_shown_ = Radio("As the panel &shows them (\"nominal\", \"&&h89\")", "NumbersShown");
  QGroupBox* numbers_box = ChoiceGroup(
      "Numbers", {Radio("&Plain numbers", "NumbersPlain"), as_shown_}, new QButtonGroup(this));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Save &As…");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(range_box);
  layout->addWidget(values_box);
  layout->addWidget(numbers_box);
  layout->addWidget(new QLabel("Comma-separated, one line per record, times in UTC."));
  layout->addWidget(buttons);

  // The options chosen last, the typed times too.
  const ExportRecordsChoice& last = offer.last;
  QAbstractButton* last_range = range_->button(static_cast<int>(last.range));
  // button gives null for an unknown id. A last choice that is now disabled (selected rows with
  // nothing selected) is not restored, and All stays checked.
  if (last_range != nullptr && last_range->isEnabled()) last_range->setChecked(true);
  // The typed times come back whatever range was last, ready if the time range is chosen again.
  from_->setText(last.from);
  to_->setText(last.to);
  if (last.charted_only) charted_only_->setChecked(true);
  if (last.as_shown) as_shown_->setChecked(true);
}

void ExportRecordsDialog::accept() {
  // Only the time range reads the typed text; the other choices close the dialog at once.
  if (range_->checkedId() == static_cast<int>(ExportRange::kTime)) {
    QString error;
    if (!TypedTimeSpan(from_->text(), to_->text(), error)) {
      error_->setText(error);
      error_->show();
      // The start is checked again alone, with an open end. If it passes, the fault is in "to" or
      // in the order: from "2026-12-14" to "2026-12-13" puts the cursor in "to".
      QLineEdit* wrong = TypedTimeSpan(from_->text(), {}, error) ? to_ : from_;
      wrong->setFocus();
      wrong->selectAll();
      return;
    }
  }
  // A refusal's message from an earlier attempt goes away once the times are accepted.
  error_->hide();
  QDialog::accept();
}

ExportRecordsChoice ExportRecordsDialog::Choice() const {
  ExportRecordsChoice choice;
  // The group is exclusive and one button is checked from the start, so the id is one of
  // ExportRange's four.
  choice.range = static_cast<ExportRange>(range_->checkedId());
  choice.from = from_->text();
  choice.to = to_->text();
  choice.charted_only = charted_only_->isChecked();
  choice.as_shown = as_shown_->isChecked();
  return choice;
}

std::optional<ExportRecordsChoice> AskExportRecords(QWidget* parent,
                                                    const ExportRecordsOffer& offer) {
  ExportRecordsDialog dialog(offer, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The options are read after exec returns and before the dialog on the stack is destroyed.
  ExportRecordsChoice choice = dialog.Choice();
  choice.path =
      QFileDialog::getSaveFileName(parent, "Export Records", offer.suggested_path, kTableFilter);
  // A cancelled Save As gives an empty name, and nothing is returned, as when the options dialog
  // is cancelled.
  if (choice.path.isEmpty()) return std::nullopt;
  return choice;
}

}  // namespace veskar1::window
