/*
 * Serves preview rows to a Qt view as a flat table. Display requests are answered from rows_ and
 * the column keys. Changes to rows_ go through appendRows and clear, which wrap them in Qt's begin
 * and end calls so that attached views stay in step.
 */
#include "gui/preview_model.h"

#include <iterator>

#include "gui/preview_columns.h"

namespace qelvo {

PreviewModel::PreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

int PreviewModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, which has no children; otherwise a tree view would find the table
  // again beneath it.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kPreviewColumns);
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const std::string& text = rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(kPreviewColumns)) {
    return {};
  }
  return QString::fromStdString(titleCase(previewColumnKey(static_cast<std::size_t>(section))));
}

void PreviewModel::appendRows(std::vector<PreviewRow> rows) {
  if (rows.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // Qt takes inclusive bounds: 3 rows added to 5 are announced as 5 to 7. An empty batch would put
  // the last before the first.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
}

void PreviewModel::clear() {
  if (rows_.empty()) return;
  beginRemoveRows({}, 0, static_cast<int>(rows_.size()) - 1);
  rows_.clear();
  endRemoveRows();
}

}  // namespace qelvo
