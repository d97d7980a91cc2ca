#include "template_list_box.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

// The lines themselves: one column, read-only, appended at the end.
class TemplateListBox::Lines : public QAbstractListModel {
public:
    Lines(QObject* parent, bool selectable) : QAbstractListModel(parent), selectable_(selectable) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return lines_.at(index.row());
    }

    Qt::ItemFlags flags(const QModelIndex&) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return selectable_ ? flags | Qt::ItemIsSelectable : flags;
    }

    void append(const QString& text) {
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        lines_.append(text);
        endInsertRows();
    }

    const QString& at(int row) const { return lines_.at(row); }

private:
    QList<QString> lines_;
    bool selectable_;
};

// Paints a line on the rows of text it needs. The style's own item text wraps only
// between words, so a long word would still end in "…"; here a word that does not
// fit on a row alone is broken within.
class TemplateListBox::LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    int wrapWidth = 0;   // the row width lines are wrapped for; 0: one row, cut at the right
    int oneRow = 0;      // the height of an entry whose text takes one row

    // The height of an entry whose text takes one row, as the style sizes it.
    static int oneRowHeight(QStyleOptionViewItem option, const QWidget* widget) {
        option.text = QStringLiteral("Xy");
        option.features |= QStyleOptionViewItem::HasDisplay;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), widget).height();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (wrapWidth <= 0) {
            return QStyledItemDelegate::sizeHint(option, index);
        }
        const QString text = index.data().toString();
        const int width = textWidth(option.widget);
        if (surelyFitsOneRow(text, QFontMetricsF(option.font), width)) {
            return QSize(wrapWidth, oneRow);
        }
        QTextLayout layout(text, option.font);
        const qreal height = layOut(layout, width);
        // One row as the style sizes it, and each further row of text below it.
        const qreal firstRow = layout.lineCount() > 0 ? layout.lineAt(0).height() : height;
        return QSize(wrapWidth, oneRow + qCeil(height - firstRow));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (wrapWidth <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QTextLayout layout(item.text, item.font);
        const qreal height = layOut(layout, textWidth(item.widget));

        // Background, selection and focus frame as the style draws them, without text.
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        const QPalette::ColorRole role =
            (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setPen(item.palette.color(group, role));
        const QPointF origin(item.rect.left() + textMargin(item.widget),
                             item.rect.top() + (item.rect.height() - height) / 2);
        layout.draw(painter, origin);
        painter->restore();
    }

private:
    // The style keeps this much room left and right of an item's text.
    static int textMargin(const QWidget* widget) {
        const QStyle* style = widget ? widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }

    int textWidth(const QWidget* widget) const { return std::max(1, wrapWidth - 2 * textMargin(widget)); }

    // Most lines are short. Their characters' advances, summed with room to spare for
    // kerning, tell that without laying the text out, which costs far more.
    static bool surelyFitsOneRow(const QString& text, const QFontMetricsF& metrics, int width) {
        const qreal room = width * 0.95 - 2;
        qreal estimate = 0;
        for (const QChar c : text) {
            estimate += metrics.horizontalAdvance(c);
            if (estimate > room) {
                return false;
            }
        }
        return true;
    }

    // Lays `layout` out in rows of `width` pixels, breaking between words and, where
    // one word alone is wider, within it. Returns the height of all rows.
    static qreal layOut(QTextLayout& layout, int width) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            row.setPosition(QPointF(0, height));
            height += row.height();
        }
        layout.endLayout();
        return height;
    }
};

TemplateListBox::TemplateListBox(QWidget* parent, bool selectable, int horizontalExtent)
    : QTableView(parent), lines_(new Lines(this, selectable)), delegate_(new LineDelegate(this)) {
    setModel(lines_);
    setItemDelegate(delegate_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows keep the heights given to them; nothing measures all of them again.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);            // the delegate wraps, within words too
    setTabKeyNavigation(false);    // Tab leaves the list, as from any list box
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(selectable ? SingleSelection : NoSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { atBottom_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followNewest_ && atBottom_) {
            bar->setValue(maximum);
        }
    });

    setHorizontalExtent(horizontalExtent);
}

void TemplateListBox::setHorizontalExtent(int pixels) {
    horizontalExtent_ = pixels;
    setHorizontalScrollBarPolicy(pixels > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setStretchLastSection(pixels <= 0);
    horizontalHeader()->setSectionResizeMode(pixels > 0 ? QHeaderView::Fixed : QHeaderView::Stretch);
    fitColumn();
}

void TemplateListBox::setFollowsNewestLine(bool follow) { followNewest_ = follow; }

int TemplateListBox::count() const { return lines_->rowCount(); }

QString TemplateListBox::line(int row) const { return lines_->at(row); }

void TemplateListBox::appendLine(const QString& text) {
    if (horizontalExtent_ <= 0 && delegate_->wrapWidth != wrapWidth()) {
        fitColumn();
    }
    lines_->append(text);
    fitRowHeight(count() - 1);
}

void TemplateListBox::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumn();
}

int TemplateListBox::wrapWidth() const {
    return std::max(1, contentsRect().width() - verticalScrollBar()->sizeHint().width());
}

void TemplateListBox::fitColumn() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rowHeight = LineDelegate::oneRowHeight(option, this);
    if (horizontalExtent_ > 0) {
        delegate_->wrapWidth = 0;
        verticalHeader()->setDefaultSectionSize(rowHeight);
        setColumnWidth(0, horizontalExtent_);
        return;
    }
    const int width = wrapWidth();
    if (width == delegate_->wrapWidth && rowHeight == verticalHeader()->defaultSectionSize()) {
        return;
    }
    // Once per size of the list, not per line: every row is measured again.
    delegate_->wrapWidth = width;
    delegate_->oneRow = rowHeight;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int row = 0; row < count(); ++row) {
        fitRowHeight(row);
    }
}

void TemplateListBox::fitRowHeight(int row) {
    if (delegate_->wrapWidth <= 0) {
        return;   // every row is one row of text high: the default height
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = delegate_->sizeHint(option, lines_->index(row)).height();
    if (height != rowHeight(row)) {
        setRowHeight(row, height);
    }
}
