#pragma once
#include <QAbstractTableModel>
#include <vector>

#include "run/grouping_run.h"

namespace qelvo {

/// The preview table's rows: each the 59 fields of a record as read and its class code,
/// under the title-case headings of their keys.
class PreviewModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit PreviewModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  /// Row `row` (0 <= row < rowCount()): the fields and class code of the file's record `row`.
  [[nodiscard]] const PreviewRow& row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

  /// Appends the rows after the last, announced to the view as one insertion.
  void appendRows(std::vector<PreviewRow> rows);
  /// Removes every row.
  void clear();

 private:
  std::vector<PreviewRow> rows_;
};

}  // namespace qelvo
