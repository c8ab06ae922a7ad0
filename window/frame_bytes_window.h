// View ▸ Frame Bytes: a window of its own showing the record shown as its frame, 16 bytes a row in
// hex and ASCII with the offsets on the left. Hovering a byte names the values it carries and the
// bits they read; the value chosen on the panel or the chart has its bytes highlighted, and the
// line under the bytes shows its bits. The bytes and their values come from the frame's byte map
// (decoder/frame_byte_map.h), the decoder's own layout table. It follows the record shown.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace veskar1::window {

class RecordSession;

class FrameBytesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit FrameBytesWindow(const RecordSession& session, QWidget* parent = nullptr);

  // Opens (or raises) the window on record n; place places it as it first opens.
  void Open(std::int64_t n);
  void SetPlace(std::function<void(QWidget*)> place) { place_ = std::move(place); }

  // The record shown (0: none), and the value whose bytes are highlighted.
  std::int64_t Record() const { return record_; }
  int Chosen() const { return chosen_; }
  // The grid's row as text: its offset, the 16 hex cells and the ASCII, as views/frame_bytes.h
  // writes it.
  QString RowText(int row) const;
  // The cells of a byte: its hex cell and its ASCII cell.
  QTableWidgetItem* HexCell(int offset) const;
  QTableWidgetItem* AsciiCell(int offset) const;
  // Whether the byte at offset is highlighted as one the chosen value reads.
  bool Highlighted(int offset) const;
  // The line under the bytes: the chosen value, its offsets and bytes, and its bits.
  QString ChosenText() const;

  // The background of the bytes the chosen value reads, and of those of its field it does not.
  static QColor ReadColour();
  static QColor UnreadColour();

 public slots:
  // Shows record n (0, or a record not published: nothing).
  void ShowRecord(qint64 n);
  // Highlights value i's bytes.
  void ChooseValue(int i);
  // The store is about to be emptied: nothing of it is shown any more.
  void Clear();

 signals:
  // The user clicked a byte that value i reads (of a byte's two values, the one not chosen).
  void ValueClicked(int i);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Fill();
  void Highlight();
  void OnCellClicked(int row, int column);

  const RecordSession& session_;
  QLabel* title_;
  QTableWidget* grid_;
  QLabel* chosen_line_;
  std::function<void(QWidget*)> place_;
  bool placed_ = false;
  std::int64_t record_ = 0;
  int chosen_ = -1;
};

}  // namespace veskar1::window
