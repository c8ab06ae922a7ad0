// View ▸ Frame Bytes: the grid of the record's frame bytes, their hover texts and the chosen
// value's highlight, all read from the frame's byte map.
#include "window/frame_bytes_window.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "decoder/frame_byte_map.h"
#include "views/frame_bytes.h"
#include "window/qt_convert.h"
#include "window/record_session.h"

namespace veskar1::window {

namespace {

// The grid's columns: the 16 hex cells, then the 16 ASCII cells.
constexpr int kAsciiColumn = kBytesPerRow;
constexpr int kColumns = 2 * kBytesPerRow;
// Room around a cell's text, in pixels.
constexpr int kHexCellPadding = 8;
constexpr int kAsciiCellPadding = 2;
constexpr int kRowPadding = 6;

// Maps a grid cell to its byte offset; a hex column and its ASCII twin map to the same offset,
// because the column is taken modulo the row width. With 16 bytes a row, row 2 column 19 (ASCII)
// gives 2 * 16 + 3 = 35, the same as hex column 3.
int OffsetOf(int row, int column) { return row * kBytesPerRow + column % kBytesPerRow; }

}  // namespace

// Builds the title, the byte grid and the chosen-value line, then fills them with record_ still 0,
// so the window first shows "No record".
FrameBytesWindow::FrameBytesWindow(const RecordSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
  setObjectName("FrameBytesWindow");
  setWindowTitle("Frame Bytes");
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  title_ = new QLabel(this);
  title_->setObjectName("FrameBytesTitle");
  grid_ = new QTableWidget(kFrameRows, kColumns, this);
  grid_->setObjectName("FrameBytesGrid");
  grid_->setFont(fixed);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setFocusPolicy(Qt::NoFocus);
  grid_->setShowGrid(false);
  grid_->setMouseTracking(true);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QStringList columns, rows;
  for (int c = 0; c < kColumns; ++c) {
    // Only the hex columns get "+n" headers; the ASCII columns stay blank.
    columns << (c < kAsciiColumn ? QString("+%1").arg(c) : QString());
  }
  for (int r = 0; r < kFrameRows; ++r) rows << ToQString(RowOffsetText(r));
  grid_->setHorizontalHeaderLabels(columns);
  grid_->setVerticalHeaderLabels(rows);
  grid_->verticalHeader()->setFont(fixed);
  grid_->horizontalHeader()->setFont(fixed);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const QFontMetrics metrics(fixed);
  grid_->horizontalHeader()->setMinimumSectionSize(metrics.horizontalAdvance('W'));
  grid_->verticalHeader()->setMinimumSectionSize(metrics.height());
  grid_->verticalHeader()->setDefaultSectionSize(metrics.height() + kRowPadding);
  for (int c = 0; c < kColumns; ++c) {
    // Hex columns are sized to fit "+15", the widest header label; ASCII columns are sized to fit
    // one wide character.
    grid_->setColumnWidth(c, c < kAsciiColumn ? metrics.horizontalAdvance("+15") + kHexCellPadding
                                              : metrics.horizontalAdvance('W') + kAsciiCellPadding);
  }
  for (int r = 0; r < kFrameRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      grid_->setItem(r, c, item);
    }
  }
  // Room for every cell, so that nothing scrolls.
  const int width = grid_->verticalHeader()->sizeHint().width() +
                    grid_->horizontalHeader()->length() + 2 * grid_->frameWidth();
  const int height = grid_->horizontalHeader()->sizeHint().height() +
                     grid_->verticalHeader()->length() + 2 * grid_->frameWidth();
  // The grid's fixed size is its headers plus all rows and columns plus its frame on both sides,
  // so every cell fits with the scroll bars off.
  grid_->setFixedSize(width, height);

  chosen_line_ = new QLabel(this);
  chosen_line_->setObjectName("FrameBytesChosen");
  chosen_line_->setFont(fixed);
  chosen_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(grid_);
  layout->addWidget(chosen_line_);
  // The window takes its layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(grid_, &QTableWidget::cellClicked, this, &FrameBytesWindow::OnCellClicked);
  Fill();
  adjustSize();  // its size known before it is first placed
}

void FrameBytesWindow::Open(std::int64_t n) {
  // place_ runs only on the first Open; later opens leave the window where it is.
  if (!placed_) {
    placed_ = true;
    if (place_) place_(this);
  }
  ShowRecord(n);
  show();
  raise();
  activateWindow();
}

QColor FrameBytesWindow::ReadColour() { return QColor(0xff, 0xd8, 0x60); }
QColor FrameBytesWindow::UnreadColour() { return QColor(0xf4, 0xec, 0xd0); }

QTableWidgetItem* FrameBytesWindow::HexCell(int offset) const {
  return grid_->item(offset / kBytesPerRow, offset % kBytesPerRow);
}

QTableWidgetItem* FrameBytesWindow::AsciiCell(int offset) const {
  return grid_->item(offset / kBytesPerRow, kAsciiColumn + offset % kBytesPerRow);
}

QString FrameBytesWindow::RowText(int row) const {
  QString hex, ascii;
  for (int c = 0; c < kBytesPerRow; ++c) {
    const QString cell = grid_->item(row, c)->text();
    // An empty hex cell is written as two blanks so that the columns of the row text stay aligned;
    // ASCII is added only for offsets inside the frame.
    hex += ' ' + (cell.isEmpty() ? QString("  ") : cell);
    if (OffsetOf(row, c) < kFrameByteCount) ascii += grid_->item(row, kAsciiColumn + c)->text();
  }
  return grid_->verticalHeaderItem(row)->text() + ' ' + hex + "  " + ascii;
}

bool FrameBytesWindow::Highlighted(int offset) const {
  // Only bytes the chosen value reads count; bytes of its field painted in UnreadColour do not.
  return HexCell(offset)->background().color() == ReadColour();
}

QString FrameBytesWindow::ChosenText() const { return chosen_line_->text(); }

void FrameBytesWindow::ShowRecord(qint64 n) {
  // Any n outside 1..Published() shows no record: with 10 published, n = 11 or n = 0 both give
  // record_ 0.
  record_ = n >= 1 && n <= session_.Published() ? n : 0;
  if (isVisible()) Fill();  // a closed window is filled as it opens
}

void FrameBytesWindow::ChooseValue(int i) {
  // An index outside the value range clears the choice (-1).
  chosen_ = i >= 0 && i < kValueCount ? i : -1;
  if (isVisible()) Highlight();
}

void FrameBytesWindow::showEvent(QShowEvent* e) {
  // ShowRecord and ChooseValue skip drawing while hidden, so the grid is brought up to date here.
  Fill();
  QWidget::showEvent(e);
}

void FrameBytesWindow::Clear() {
  // With record_ 0, Fill reads nothing from the store.
  record_ = 0;
  Fill();
}

void FrameBytesWindow::Fill() {
  // Without a record every byte is shown as not kept, with no value: nothing is read.
  static const std::array<std::uint8_t, 0> kNone{};
  const Bytes fields = record_ > 0 ? session_.Records().Fields(record_) : Bytes(kNone);
  // The loop covers the whole grid, which can hold more cells than the frame has bytes; cells past
  // kFrameByteCount get no ASCII text and no tool tip.
  for (int offset = 0; offset < kFrameRows * kBytesPerRow; ++offset) {
    const bool in_frame = offset < kFrameByteCount;
    const QString tip = in_frame && record_ > 0 ? ToQString(ByteHoverText(fields, offset)) : "";
    QTableWidgetItem* hex = HexCell(offset);
    hex->setText(record_ > 0 ? ToQString(HexCellText(fields, offset)) : "");
    hex->setToolTip(tip);
    QTableWidgetItem* ascii = AsciiCell(offset);
    ascii->setText(in_frame && record_ > 0 ? QString(QChar(AsciiCellChar(fields, offset))) : "");
    ascii->setToolTip(tip);
  }
  // The title names the last offset not kept with a record, kFirstKeptOffset - 1.
  title_->setText(record_ > 0
                      ? QString("Record %1 of %2: offsets from the KISS command byte; 0 to %3 "
                                "are not kept with a record")
                            .arg(record_)
                            .arg(session_.Published())
                            .arg(kFirstKeptOffset - 1)
                      : QString("No record"));
  setWindowTitle(record_ > 0 ? QString("Frame Bytes: record %1").arg(record_) : "Frame Bytes");
  // Highlight runs after every Fill, so the highlight and the chosen line always match the record
  // now shown.
  Highlight();
}

void FrameBytesWindow::Highlight() {
  const ValueBytes* chosen = chosen_ >= 0 ? &TheFrameByteMap().Value(chosen_) : nullptr;
  for (int offset = 0; offset < kFrameRows * kBytesPerRow; ++offset) {
    QBrush brush;
    // Only offsets inside the chosen value's field are painted, in ReadColour where its mask has
    // bits and UnreadColour elsewhere; all other cells get a default brush, which clears any
    // earlier highlight.
    if (chosen != nullptr && record_ > 0 && offset >= chosen->offset &&
        offset < chosen->offset + chosen->field_size) {
      brush = chosen->Mask(offset) != 0 ? ReadColour() : UnreadColour();
    }
    HexCell(offset)->setBackground(brush);
    AsciiCell(offset)->setBackground(brush);
  }
  chosen_line_->setText(chosen != nullptr && record_ > 0
                            ? ToQString(ValueBytesText(session_.Records().Fields(record_), chosen_))
                            : QString());
}

void FrameBytesWindow::OnCellClicked(int row, int column) {
  // The values that read the byte; a second click on a byte of two values chooses the other.
  std::vector<int> read;
  // Only values whose mask reads bits of this byte are offered; the hex and ASCII cells of a byte
  // give the same offset.
  for (const ByteUse& use : TheFrameByteMap().Uses(OffsetOf(row, column))) {
    if (use.mask != 0) read.push_back(use.index);
  }
  if (read.empty()) return;
  const auto chosen = std::find(read.begin(), read.end(), chosen_);
  // Cycles through the byte's values. With values {4, 9}: chosen_ 4 emits 9, chosen_ 9 emits 4,
  // and chosen_ -1 emits 4. chosen_ itself is not changed here.
  emit ValueClicked(chosen == read.end() || chosen + 1 == read.end() ? read.front() : chosen[1]);
}

}  // namespace veskar1::window
