/*
 * Keeps the rows of a tree list in a flat Qt list model as encoded strings, each paired with
 * opaque item data. Rows are encoded when inserted or rewritten and decoded again each time a
 * field is read. Every insertion, removal, rewrite and clear is wrapped in the model's begin/end
 * calls or dataChanged, so attached views stay in step. Text lookups compare decoded row text
 * case-insensitively. Full paths are built either from row levels (tree mode) or from the stored
 * base folder.
 */
#include "TreeListModel.h"

#include "TreeListFlags.h"
#include "TreeRowOrder.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

TTreeListModel::TTreeListModel(QObject* parent) : QAbstractListModel(parent) {}

int TTreeListModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children, so the model stays a flat list: any valid parent
    // reports zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TTreeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !IsValid(index.row()))
        return {};
    const Entry& entry = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Display and tooltip both show only the visible part of the encoded string; the raw
        // string is available through EncodedRole.
        return RowVisibleText(entry.encoded);
    case EncodedRole:
        return entry.encoded;
    case ItemDataRole:
        return QVariant::fromValue(entry.itemData);
    default:
        return {};
    }
}

Qt::ItemFlags TTreeListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

int TTreeListModel::AddRow(const TTreeRow& row, quintptr itemData)
{
    return InsertRow(static_cast<int>(m_rows.size()), row, itemData);
}

int TTreeListModel::InsertRow(int index, const TTreeRow& row, quintptr itemData)
{
    // An out-of-range index is clamped rather than refused: in a 3-row list, -5 inserts at 0 and
    // 99 appends at 3. The returned index is where the row actually landed.
    index = std::clamp(index, 0, static_cast<int>(m_rows.size()));
    beginInsertRows(QModelIndex(), index, index);
    m_rows.insert(m_rows.begin() + index, Entry{EncodeRow(row), itemData});
    endInsertRows();
    return index;
}

int TTreeListModel::InsertSorted(const TTreeRow& row, unsigned flags, quintptr itemData)
{
    // Upper-bound binary search. With rows comparing as [a, b, b, c] and a new b, low ends at 3,
    // after the equal rows, so equal rows keep their insertion order. Each probe decodes
    // Row(middle).
    int low = 0;
    int high = static_cast<int>(m_rows.size());
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareRows(row, Row(middle), flags) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return InsertRow(low, row, itemData);
}

void TTreeListModel::RemoveRow(int index)
{
    if (!IsValid(index))
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
}

void TTreeListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TTreeListModel::SetRow(int index, const TTreeRow& row)
{
    if (!IsValid(index))
        return;
    // Only the encoded string is replaced; the row's item data is kept.
    m_rows[static_cast<size_t>(index)].encoded = EncodeRow(row);
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed);
}

TTreeRow TTreeListModel::Row(int index) const
{
    if (!IsValid(index)) {
        TTreeRow none;
        // Type -1 is how callers tell an out-of-range row from a real one.
        none.type = -1;
        return none;
    }
    return DecodeRow(m_rows[static_cast<size_t>(index)].encoded);
}

QString TTreeListModel::RowString(int index) const
{
    return IsValid(index) ? m_rows[static_cast<size_t>(index)].encoded : QString();
}

quintptr TTreeListModel::RowItemData(int index) const
{
    return IsValid(index) ? m_rows[static_cast<size_t>(index)].itemData : 0;
}

QString TTreeListModel::RowFullPath(int index) const
{
    if (!IsValid(index))
        return {};
    const TTreeRow row = Row(index);
    if (m_flags & kTreeModeFlag) {
        QStringList names{row.text};
        int level = row.level;
        // Walks upward, taking each row whose level is below the last one taken as the next
        // ancestor, and stops at level 0. Example: rows A(0), B(1), C(2), D(1), E(2); for E, D is
        // taken (level 1), C and B are skipped, then A, giving "A\D\E".
        for (int i = index - 1; i >= 0 && level > 0; --i) {
            const TTreeRow above = Row(i);
            if (above.level < level) {
                names.prepend(above.text);
                level = above.level;
            }
        }
        return names.join(QLatin1Char('\\'));
    }
    // Outside tree mode, one backslash is added only if the base folder lacks it: "C:\x" and "f"
    // give "C:\x\f". An empty base folder gives the bare name.
    QString path = m_baseFolder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path + row.text;
}

int TTreeListModel::FindRow(const QString& text) const
{
    // Linear scan that decodes every row until a match is found.
    for (int i = 0; i < rowCount(); ++i)
        if (RowText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::vector<int> TTreeListModel::FindRows(const QStringList& texts) const
{
    std::vector<int> rows;
    if (texts.isEmpty())
        return rows;
    QHash<QString, int> firstByText;
    // Filled from the last row back to the first, so on duplicate texts the later insert
    // overwrites and the lowest index wins, as FindRow would return. Case folding makes the keys
    // case-insensitive.
    for (int i = rowCount() - 1; i >= 0; --i)
        firstByText.insert(RowText(i).toCaseFolded(), i);
    for (const QString& text : texts)
        if (const auto it = firstByText.constFind(text.toCaseFolded()); it != firstByText.cend())
            rows.push_back(*it);
    // Several texts naming the same row yield it only once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
