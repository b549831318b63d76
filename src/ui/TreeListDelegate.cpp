/*
 * Sizes and paints each row of a TTreeList: tree lines in tree mode, the icon, the name shortened
 * to end before the first shown column and highlighted only behind itself, then in the column
 * modes the size and the modified date and time, and finally the focus and drag-over frames. In
 * plain list mode a row is as wide as RowWidth says, so wrapped columns fit their names; with any
 * column shown each row spans the viewport.
 */
#include "TreeListDelegate.h"

#include "RowTexts.h"
#include "TextShortening.h"
#include "TreeList.h"
#include "TreeListFlags.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
constexpr int kTimeOffset = 60;
// After the name: the end of its highlight. A row is as wide as its name with this, so that a
// list's column of rows shows each name whole.
constexpr int kNameRoom = 4;
}  // namespace

TTreeListDelegate::TTreeListDelegate(TTreeList* list) : QStyledItemDelegate(list), m_list(list) {}

// Adds the name's width, one indent per level, the icon gap, the list's text margin and kNameRoom:
// level 1, indent 16, name 80 and margin 20 give 80 + 16 + 4 + 20 + 4 = 124.
int TTreeListDelegate::RowWidth(const TTreeList& list, const QFontMetrics& metrics, int row)
{
    const TTreeRow data = list.Model()->Row(row);
    return metrics.horizontalAdvance(data.text) + data.level * list.Indent() + kIconGap + list.TextMargin() + kNameRoom;
}

QSize TTreeListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const unsigned flags = m_list->Flags();
    // Either column flag makes the row span the whole viewport.
    const int width = (flags & (kTreeShowSize | kTreeShowModified))
                          ? m_list->viewport()->width()
                          : RowWidth(*m_list, option.fontMetrics, index.row());
    return {width, TTreeList::kRowHeight};
}

void TTreeListDelegate::PaintTreeLines(QPainter* painter, const QRect& rect, int row, int level) const
{
    const TTreeListModel& model = *m_list->Model();
    const int indent = m_list->Indent();
    const int middle = rect.top() + rect.height() / 2;
    // The column of a level's lines runs under the middle of its parent's icon.
    auto column = [&](int ofLevel) { return rect.left() + (ofLevel - 1) * indent + kIconGap + kIconSize / 2; };
    // Looks down the rows: a row of a lower level ends the branch (false), one of the same level
    // is a later sibling (true).
    auto hasLaterSibling = [&](int atLevel) {
        for (int next = row + 1; next < model.rowCount(); ++next) {
            const int nextLevel = model.RowLevel(next);
            if (nextLevel < atLevel)
                return false;
            if (nextLevel == atLevel)
                return true;
        }
        return false;
    };
    painter->setPen(m_list->palette().color(QPalette::Dark));
    const int x = column(level);
    // A stub of half an indent leads to the icon; the upper half of the vertical line is drawn
    // except on row 0, the lower half only when a sibling follows, and each ancestor with a later
    // sibling keeps its line running through this row.
    painter->drawLine(x, middle, x + indent / 2, middle);
    if (row > 0)
        painter->drawLine(x, rect.top(), x, middle);
    if (hasLaterSibling(level))
        painter->drawLine(x, middle, x, rect.bottom());
    for (int ancestor = level - 1; ancestor >= 1; --ancestor)
        if (hasLaterSibling(ancestor))
            painter->drawLine(column(ancestor), rect.top(), column(ancestor), rect.bottom());
}

void TTreeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TTreeRow row = m_list->Model()->Row(index.row());
    const unsigned flags = m_list->Flags();
    const QRect rect = option.rect;
    const QPalette& colours = option.palette;
    painter->save();
    painter->fillRect(rect, colours.color(QPalette::Base));

    const int iconX = rect.left() + row.level * m_list->Indent() + kIconGap;
    const int textX = iconX + m_list->TextMargin();
    // Level-0 rows get no lines.
    if ((flags & kTreeModeFlag) && row.level > 0)
        PaintTreeLines(painter, rect, index.row(), row.level);
    // Icon 0 means no icon; the icon is centred vertically in the row.
    if (row.icon != 0)
        TreeIcon(row.icon).paint(painter, QRect(iconX, rect.top() + (rect.height() - kIconSize) / 2, kIconSize,
                                                kIconSize));

    // The name ends at the row's right edge, or at the size column, or at the modified column when
    // only that is shown.
    int clipX = rect.right() + 1;
    if (flags & kTreeShowSize)
        clipX = rect.left() + m_list->SizeColumnX();
    else if (flags & kTreeShowModified)
        clipX = rect.left() + m_list->ModifiedColumnX();
    const QFontMetrics& metrics = option.fontMetrics;
    // kNameRoom is kept out of the width so the shortened name and its highlight end before the
    // clip.
    const QString name = ShortenToWidth(row.text, clipX - textX - kNameRoom,
                                        [&metrics](const QString& t) { return metrics.horizontalAdvance(t); });
    const QRect nameRect(textX, rect.top(), metrics.horizontalAdvance(name) + kNameRoom, rect.height());
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(nameRect, colours.color(QPalette::Highlight));
    painter->setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The text is set 2 pixels inside its highlight.
    painter->drawText(nameRect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);

    painter->setPen(colours.color(QPalette::Text));
    // A size is drawn only for file rows with a known size, right-aligned between the size and
    // modified columns.
    if ((flags & kTreeShowSize) && row.type == kRowFile && row.size >= 0) {
        const QRect sizeRect(rect.left() + m_list->SizeColumnX(), rect.top(),
                             m_list->ModifiedColumnX() - m_list->SizeColumnX(), rect.height());
        painter->drawText(sizeRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, SizeText(row.size));
    }
    // A time of 0 draws no date; the time goes at least 60 pixels after the date's start, or
    // further when the widest date needs it.
    if ((flags & kTreeShowModified) && row.Time() != 0) {
        const int dateX = rect.left() + m_list->ModifiedColumnX();
        const QRect dateRect(dateX, rect.top(), rect.right() - dateX, rect.height());
        const QString date = ModifiedDateText(row.Time());
        painter->drawText(dateRect, Qt::AlignVCenter | Qt::TextSingleLine, date);
        // A long locale date pushes the times along rather than under it, all by the same amount.
        const int timeOffset = std::max(kTimeOffset, WidestDateWidth(metrics) + 6);
        painter->drawText(dateRect.adjusted(timeOffset, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                          ModifiedTimeText(row.Time()));
    }

    // A dotted frame marks the focused row, and a highlight-coloured frame the row under a drag;
    // both cover the whole row.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (index.row() == m_list->DragOverRow()) {
        painter->setPen(colours.color(QPalette::Highlight));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
