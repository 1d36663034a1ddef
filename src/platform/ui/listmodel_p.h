// Inside the window layer only: the rows and columns behind a list, which its widget shows and
// CListCtrl changes.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/listctrl.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {

// More characters than any cell or heading can show: a longer text (a channel name of 70,000
// bytes) is cut to this before it is measured or drawn, which costs time by its length.
inline constexpr qsizetype kShownChars = 256;

// A text of 300 characters becomes its first 256 followed by an ellipsis, 257 characters in all.
// Shorter texts are returned as they are.
inline QString Shown(const QString& text) {
    return text.size() > kShownChars ? text.left(kShownChars) + QChar(0x2026) : text;
}

// The rows and columns of one list; the texts are held whole, or asked of the text source.
class ListModel : public QAbstractTableModel {
public:
    struct Column {
        QString heading;
        int format = LVCFMT_LEFT;
    };
    // texts[i] belongs to column i and may be shorter than the column list; a missing text reads
    // as empty.
    struct Row {
        std::vector<QString> texts;
        bool checked = false;
    };

    bool IsVirtual() const { return m_source != nullptr; }
    // A valid parent gets 0 rows, so the model is a flat table. In virtual mode the count is
    // m_virtualCount and the held rows are ignored.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid())
            return 0;
        return m_source ? m_virtualCount : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    // Only display text is given, and it passes through Shown. In virtual mode each call asks the
    // source again.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return Shown(Text(index.row(), index.column()));
    }
    // The heading's horizontal alignment follows its column's format, and it is always centred
    // vertically.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= columnCount())
            return QVariant();
        if (role == Qt::DisplayRole)
            return Shown(m_columns[AsIndex(section)].heading);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(section) | Qt::AlignVCenter);
        return QVariant();
    }
    // Cells can be selected but have no editable flag.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // In virtual mode the source fills the mutable m_buffer, so a const call can reuse it, and the
    // bytes are read as UTF-8. For held rows, an out-of-range row or column gives an empty string.
    QString Text(int row, int column) const {
        if (m_source) {
            m_buffer.clear();
            m_source->GetCellText(row, column, m_buffer);
            return QString::fromUtf8(m_buffer.data(), static_cast<qsizetype>(m_buffer.size()));
        }
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return QString();
        const Row& r = m_rows[AsIndex(row)];
        return column >= 0 && column < static_cast<int>(r.texts.size()) ? r.texts[AsIndex(column)]
                                                                        : QString();
    }
    // An unknown format or an out-of-range column falls back to left alignment.
    Qt::Alignment Alignment(int column) const {
        int format = column >= 0 && column < columnCount() ? m_columns[AsIndex(column)].format : 0;
        return format == LVCFMT_RIGHT    ? Qt::AlignRight
               : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
    }

    // Rows whose texts reach the new column get an empty text there, so their later texts stay
    // under their columns: {a, b, c} with a column inserted at 1 becomes {a, "", b, c}. A row
    // holding only {a} is left as it is.
    void InsertColumn(int column, const QString& heading, int format) {
        beginInsertColumns(QModelIndex(), column, column);
        m_columns.insert(m_columns.begin() + column, Column{heading, format});
        for (Row& r : m_rows)
            if (static_cast<int>(r.texts.size()) > column)
                r.texts.insert(r.texts.begin() + column, QString());
        endInsertColumns();
    }
    // Texts are removed only from rows long enough to hold the column, which keeps later texts
    // aligned.
    void RemoveColumn(int column) {
        beginRemoveColumns(QModelIndex(), column, column);
        m_columns.erase(m_columns.begin() + column);
        for (Row& r : m_rows)
            if (static_cast<int>(r.texts.size()) > column)
                r.texts.erase(r.texts.begin() + column);
        endRemoveColumns();
    }
    void InsertRow(int row, const QString& text) {
        beginInsertRows(QModelIndex(), row, row);
        Row r;
        r.texts.push_back(text);
        m_rows.insert(m_rows.begin() + row, std::move(r));
        endInsertRows();
    }
    // No range check here; DeleteItem checks before calling it.
    void RemoveRow(int row) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // A reset rather than a removal, so views drop everything at once. The source stays set.
    void Clear() {
        beginResetModel();
        m_rows.clear();
        m_virtualCount = 0;
        endResetModel();
    }
    // The row must exist. Texts are padded with empty strings up to the column: {a} with column 3
    // set to x becomes {a, "", "", x}.
    void SetText(int row, int column, const QString& text) {
        Row& r = m_rows[AsIndex(row)];
        if (static_cast<int>(r.texts.size()) <= column)
            r.texts.resize(AsIndex(column) + 1);
        r.texts[AsIndex(column)] = text;
        emit dataChanged(index(row, column), index(row, column));
    }
    // Any held rows are dropped whether a source is set or cleared.
    void SetSource(const CListTextSource* source) {
        beginResetModel();
        m_source = source;
        m_virtualCount = 0;
        m_rows.clear();
        endResetModel();
    }
    void SetVirtualCount(int count) {
        // Negative counts become 0. An unchanged count reports nothing to the views.
        count = std::max(count, 0);
        if (m_virtualCount == 0 && count > 0) {
            // A table filled at once: one reset is cheaper for the views than an insertion.
            beginResetModel();
            m_virtualCount = count;
            endResetModel();
        } else if (count > m_virtualCount) {
            // Growing from 100 to 150 inserts rows 100 to 149.
            beginInsertRows(QModelIndex(), m_virtualCount, count - 1);
            m_virtualCount = count;
            endInsertRows();
        } else if (count < m_virtualCount) {
            // Shrinking from 150 to 100 removes rows 100 to 149.
            beginRemoveRows(QModelIndex(), count, m_virtualCount - 1);
            m_virtualCount = count;
            endRemoveRows();
        }
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    const CListTextSource* m_source = nullptr;
    // Read only when m_source is set.
    int m_virtualCount = 0;
    mutable std::string m_buffer;
};

} // namespace platform
