// The records table opened from the View menu, following the window's records.
#include "window/records_table_view.h"

#include <QAction>
#include <QTableView>

#include "window/record_session.h"
#include "window/view_pacer.h"

namespace veskar1::window {

RecordsTableView::RecordsTableView(const RecordSession& session, std::string decimal_point,
                                   QAction* go_to, RecordsModel::Background background,
                                   std::function<std::int64_t()> shown_record, QWidget* window)
    : QObject(window),
      session_(session),
      decimal_point_(std::move(decimal_point)),
      go_to_(go_to),
      background_(std::move(background)),
      shown_record_(std::move(shown_record)),
      window_(window) {}

// Builds the table only on the first call, or again after the widget is destroyed, since the
// QPointer then reads null; place_ runs only at creation.
void RecordsTableView::Show() {
  if (table_ == nullptr) {
    table_ = new RecordsTable(session_.Records(), decimal_point_, window_);
    // count_ holds the records announced while no table existed; fresh is true because the new
    // table has seen none of them.
    table_->Follow(count_, true);
    table_->addAction(go_to_);
    connect(table_, &RecordsTable::RecordChosen, this, &RecordsTableView::RecordChosen);
    table_->Model()->SetBackground(background_);
    if (place_) place_(table_);
  }
  table_->show();
  table_->raise();
  table_->activateWindow();
  // Each time the table is shown or raised, the record the panel shows now is selected.
  table_->ShowRecord(shown_record_());
}

std::vector<int> RecordsTableView::SelectedRows() const {
  return table_ ? table_->SelectedRows() : std::vector<int>{};
}

void RecordsTableView::Follow(const ViewUpdate& update) {
  // Kept even while no table exists, so that Show can start a new table level with the records.
  count_ = update.count;
  if (table_ == nullptr) return;
  table_->Follow(update.count, update.fresh);
  table_->ShowRecord(shown_record_());  // live, the panel moves on to the newest record
}

void RecordsTableView::ShowRecord(std::int64_t n) {
  if (table_ != nullptr) table_->ShowRecord(n);
}

void RecordsTableView::Repaint() {
  // Repainting the viewport makes visible cells ask data() and the Background callback again, with
  // no model reset.
  if (table_ != nullptr) table_->View()->viewport()->update();
}

}  // namespace veskar1::window
