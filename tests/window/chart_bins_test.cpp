// Tests of the chart's binning and label placing (no widgets involved).
#include "views/chart_bins.h"

#include <QTest>
#include <numeric>
#include <vector>

using veskar1::window::BinColumn;
using veskar1::window::ChartForm;
using veskar1::window::ChartPoints;
using veskar1::window::LabelRows;

// QTest data columns can hold only registered metatypes, so these two declarations let the tables
// below carry vectors and chart forms.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(ChartForm)

class ChartBinsTest : public QObject {
  Q_OBJECT

 private slots:
  void Bins_data() {
    QTest::addColumn<std::vector<double>>("column");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<ChartForm>("form");
    QTest::addColumn<std::vector<double>>("keys");
    QTest::addColumn<std::vector<double>>("values");
    const std::vector<double> rising{1, 2, 3, 4, 5, 6};
    QTest::newRow("fewer records than pixels: one point each")
        << rising << 10 << ChartForm::kLine << std::vector<double>{1, 2, 3, 4, 5, 6} << rising;
    // Six records in three pixels make bins of two, keyed at their middles 1.5, 3.5 and 5.5; each
    // bin gives its two extremes in the order the column holds them, so the second bin yields 9
    // then 2.
    QTest::newRow("line bins keep min then max in order")
        << std::vector<double>{1, 5, 9, 2, 3, 8} << 3 << ChartForm::kLine
        << std::vector<double>{1.5, 1.5, 3.5, 3.5, 5.5, 5.5}
        << std::vector<double>{1, 5, 9, 2, 3, 8};
    QTest::newRow("a bin of equal values gives one point")
        << std::vector<double>{4, 4, 4, 4} << 2 << ChartForm::kLine << std::vector<double>{1.5, 3.5}
        << std::vector<double>{4, 4};
    // Bars keep only each bin's largest value: 5 from (5, 1) and 9 from (9, 2).
    QTest::newRow("bars reach from zero to the largest")
        << std::vector<double>{5, 1, 9, 2} << 2 << ChartForm::kBars << std::vector<double>{1.5, 3.5}
        << std::vector<double>{5, 9};
    // A negative value survives beside the largest, both at key 1.5, so the bar can reach below
    // zero.
    QTest::newRow("bars keep a negative dip too")
        << std::vector<double>{5, -7, 9, 2} << 2 << ChartForm::kBars
        << std::vector<double>{1.5, 1.5, 3.5} << std::vector<double>{5, -7, 9};
    // The first bin holds records 1 to 3 (key 2, largest 3), and the last holds only 4 and 5 (key
    // 4.5, largest 5).
    QTest::newRow("bins align on multiples; last bin short")
        << std::vector<double>{1, 2, 3, 4, 5} << 2 << ChartForm::kBars
        << std::vector<double>{2, 4.5} << std::vector<double>{3, 5};
  }
  void Bins() {
    QFETCH(std::vector<double>, column);
    QFETCH(int, pixels);
    QFETCH(ChartForm, form);
    QFETCH(std::vector<double>, keys);
    QFETCH(std::vector<double>, values);
    ChartPoints points;
    // Record n sits at key n, so the range from 0.5 to size + 0.5 shows every record.
    BinColumn(column, 0.5, static_cast<double>(column.size()) + 0.5, pixels, form, points);
    QCOMPARE(points.keys, keys);
    QCOMPARE(points.values, values);
  }

  void VisibleRangeTakesNeighbours() {
    std::vector<double> column(100);
    std::iota(column.begin(), column.end(), 1.0);
    ChartPoints points;
    // A range of 10.2 to 20.7 also takes records 10 and 21, one past each edge.
    BinColumn(column, 10.2, 20.7, 1000, ChartForm::kLine, points);
    QCOMPARE(points.keys.front(), 10.0);
    QCOMPARE(points.keys.back(), 21.0);
    // Zero pixels and an empty column both give no points.
    BinColumn(column, 0.5, 100.5, 0, ChartForm::kLine, points);
    QVERIFY(points.keys.empty());
    BinColumn({}, 0, 1, 100, ChartForm::kBars, points);
    QVERIFY(points.keys.empty());
  }

  void LabelRows_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("labels");
    QTest::newRow("few records: all") << 0.5 << 7.5 << qint64(7) << 1 << 7;
    QTest::newRow("twenty: all") << 0.5 << 20.5 << qint64(20) << 1 << 20;
    // Twenty-one records is one past the limit for labelling all, so every second row is labelled,
    // starting at 2.
    QTest::newRow("twenty-one: every second") << 0.5 << 21.5 << qint64(21) << 2 << 10;
    QTest::newRow("a million") << 0.5 << 1e6 + 0.5 << qint64(1000000) << 100000 << 10;
    QTest::newRow("zoomed window") << 1234.3 << 1777.9 << qint64(1000000) << 1242 << 10;
    // A range past the last record is cut to the three records that exist.
    QTest::newRow("range past the end") << 0.5 << 50.5 << qint64(3) << 1 << 3;
    QTest::newRow("empty") << 0.5 << 1.5 << qint64(0) << 0 << 0;
  }
  void LabelRows() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(qint64, count);
    QFETCH(int, first);
    QFETCH(int, labels);
    // The slot of the same name hides the free function inside the class, hence the global
    // qualifier.
    const auto rows = ::LabelRows(low, high, count);
    QCOMPARE(static_cast<int>(rows.size()), labels);
    if (!rows.empty()) QCOMPARE(rows.front(), first);
  }
};

// No widgets are built, so no QApplication is created.
QTEST_APPLESS_MAIN(ChartBinsTest)
#include "chart_bins_test.moc"
