#include "template_list_box.h"

#include "nickname_palette.h"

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
namespace {

constexpr int PLAIN_LINE = -1;   // the role of a line that is no chat line

}   // namespace

class TemplateListBox::Lines : public QAbstractListModel {
public:
    struct Line {
        QString text;
        QString time;
        int role = PLAIN_LINE;   // a ChatLineRole, or PLAIN_LINE
        int participant = -1;
        int nicknameLength = 0;
        bool mention = false;
    };

    Lines(QObject* parent, bool selectable) : QAbstractListModel(parent), selectable_(selectable) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        const Line& line = lines_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return line.text;
        case Qt::ToolTipRole:
            return toolTips ? QVariant(line.text) : QVariant();
        case TimeRole:
            return line.time;
        case ChatRoleRole:
            return line.role;
        case ParticipantRole:
            return line.participant;
        case MentionRole:
            return line.mention;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex&) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return selectable_ ? flags | Qt::ItemIsSelectable : flags;
    }

    void append(Line line) {
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        lines_.append(std::move(line));
        endInsertRows();
    }

    void setText(int row, const QString& text) {
        lines_[row].text = text;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    }

    const Line& at(int row) const { return lines_.at(row); }

    void markMention(int row) {
        lines_[row].mention = true;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {MentionRole});
    }

    bool toolTips = false;

private:
    QList<Line> lines_;
    bool selectable_;
};

namespace {

// Two thirds of the way from the background to the text: set back, still easy to
// read (about 5:1 against the background for black on white).
QColor dimColourOf(const QPalette& palette, QPalette::ColorGroup group) {
    const QColor text = palette.color(group, QPalette::Text);
    const QColor base = palette.color(group, QPalette::Base);
    const auto mix = [](float t, float b) { return (2 * t + b) / 3; };
    return QColor::fromRgbF(mix(text.redF(), base.redF()), mix(text.greenF(), base.greenF()),
                            mix(text.blueF(), base.blueF()));
}

QColor toQColor(NicknameColour colour) { return QColor(colour.red, colour.green, colour.blue); }

// The looks of a line: the nickname in its colour, own lines bold, notices dim italic.
QList<QTextLayout::FormatRange> formatsOf(int role, int participant, int nicknameLength, int textLength,
                                          const QColor& dim, Backdrop backdrop) {
    QList<QTextLayout::FormatRange> formats;
    if (role == static_cast<int>(ChatLineRole::Notice)) {
        QTextLayout::FormatRange notice{0, textLength, {}};
        notice.format.setFontItalic(true);
        notice.format.setForeground(dim);
        formats.append(notice);
        return formats;
    }
    if (role == static_cast<int>(ChatLineRole::Own)) {
        QTextLayout::FormatRange own{0, textLength, {}};
        own.format.setFontWeight(QFont::Bold);
        formats.append(own);
    }
    if (role != PLAIN_LINE && nicknameLength > 0) {
        QTextLayout::FormatRange nickname{0, std::min(nicknameLength, textLength), {}};
        nickname.format.setForeground(toQColor(nicknameColour(participant, backdrop)));
        if (role == static_cast<int>(ChatLineRole::Own)) nickname.format.setFontWeight(QFont::Bold);
        formats.append(nickname);
    }
    return formats;
}

}   // namespace

// Paints a line on the rows of text it needs. The style's own item text wraps only
// between words, so a long word would still end in "…"; here a word that does not
// fit on a row alone is broken within. A chat line's time stands in a column of its
// own left of the text, on the text's first row.
class TemplateListBox::LineDelegate : public QStyledItemDelegate {
public:
    LineDelegate(TemplateListBox* list) : QStyledItemDelegate(list), list_(list) {}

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
        const int width = textWidth(option, index);
        QFont widest = option.font;
        widest.setBold(true);   // an estimate that holds for bold and italic lines too
        if (surelyFitsOneRow(text, QFontMetricsF(widest), width)) {
            return QSize(wrapWidth, oneRow);
        }
        QTextLayout layout(text, option.font);
        layout.setFormats(list_->lineFormats(index.row()));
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
        const bool selected = item.state & QStyle::State_Selected;
        QTextLayout layout(item.text, item.font);
        QList<QTextLayout::FormatRange> formats = list_->lineFormats(index.row());
        if (selected) {   // the selection's own colours, which always read
            for (QTextLayout::FormatRange& range : formats) range.format.clearForeground();
        }
        layout.setFormats(formats);
        const qreal height = layOut(layout, textWidth(item, index));

        // Background, selection and focus frame as the style draws them, without text.
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        if (!selected && index.data(MentionRole).toBool()) {
            QColor tint = item.palette.color(QPalette::Highlight);
            tint.setAlpha(48);
            item.backgroundBrush = tint;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        const qreal top = item.rect.top() + (item.rect.height() - height) / 2;
        const int left = item.rect.left() + textMargin(item.widget);
        const QString time = index.data(TimeRole).toString();
        if (!time.isEmpty()) {
            painter->setPen(selected ? item.palette.color(group, role) : dimColourOf(item.palette, group));
            QTextLayout timeLayout(time, item.font);
            layOut(timeLayout, timeColumn(item.font));
            timeLayout.draw(painter, QPointF(left, top));
        }
        painter->setPen(item.palette.color(group, role));
        layout.draw(painter, QPointF(left + (time.isEmpty() ? 0 : timeColumn(item.font)), top));
        painter->restore();
    }

    // The width of the time column, the gap to the text included.
    static int timeColumn(const QFont& font) {
        const QFontMetrics metrics(font);
        return metrics.horizontalAdvance(QStringLiteral("00:00:00")) + metrics.averageCharWidth() * 3 / 2;
    }

private:
    // The style keeps this much room left and right of an item's text.
    static int textMargin(const QWidget* widget) {
        const QStyle* style = widget ? widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }

    int textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        const int time = index.data(TimeRole).toString().isEmpty() ? 0 : timeColumn(option.font);
        return std::max(1, wrapWidth - 2 * textMargin(option.widget) - time);
    }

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

    const TemplateListBox* list_;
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
    setWordWrap(false);           // the delegate wraps, within words too
    setTabKeyNavigation(false);   // Tab leaves the list, as from any list box
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(selectable ? SingleSelection : NoSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        atBottom_ = value >= bar->maximum();
        if (atBottom_) newestLineReached();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followNewest_ && atBottom_) {
            bar->setValue(maximum);
        } else if (!atBottom_ && bar->value() >= maximum) {
            // The list grew around a place it keeps (scrolled to the top, the window
            // made taller): the newest line came into view without a scroll.
            atBottom_ = true;
            newestLineReached();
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

QString TemplateListBox::line(int row) const { return lines_->at(row).text; }

void TemplateListBox::markMention(int row) {
    if (row < 0 || row >= count()) return;
    lines_->markMention(row);
}

bool TemplateListBox::isMention(int row) const { return row >= 0 && row < count() && lines_->at(row).mention; }

void TemplateListBox::appendLine(const QString& text) { addLine(text, nullptr); }

void TemplateListBox::appendChatLine(const QString& text, const ChatLineLook& look) { addLine(text, &look); }

void TemplateListBox::addLine(const QString& text, const ChatLineLook* look) {
    if (horizontalExtent_ <= 0 && delegate_->wrapWidth != wrapWidth()) {
        fitColumn();
    }
    Lines::Line line;
    line.text = text;
    if (look != nullptr) {
        line.time = look->time;
        line.role = static_cast<int>(look->role);
        line.participant = look->participant;
        line.nicknameLength = look->nicknameLength;
    }
    const bool newestWasInView = atBottom_;
    lines_->append(std::move(line));
    fitRowHeight(count() - 1);
    lineAppended(newestWasInView);
}

void TemplateListBox::replaceLine(int row, const QString& text) {
    if (row < 0 || row >= count()) {
        return;
    }
    lines_->setText(row, text);
    fitRowHeight(row);
}

QList<QTextLayout::FormatRange> TemplateListBox::lineFormats(int row) const {
    const Lines::Line& line = lines_->at(row);
    const QColor base = palette().color(QPalette::Base);
    const Backdrop backdrop = backdropOf({static_cast<std::uint8_t>(base.red()),
                                          static_cast<std::uint8_t>(base.green()),
                                          static_cast<std::uint8_t>(base.blue())});
    return formatsOf(line.role, line.participant, line.nicknameLength, static_cast<int>(line.text.size()), dimColour(),
                     backdrop);
}

QColor TemplateListBox::dimColour() const {
    return dimColourOf(palette(), isActiveWindow() ? QPalette::Active : QPalette::Inactive);
}

void TemplateListBox::setLineToolTips(bool on) { lines_->toolTips = on; }

void TemplateListBox::scrollToNewestLine() {
    // Rows may still wait to be laid out: the range grows then, and the view follows
    // it while it is at the bottom.
    atBottom_ = true;
    scrollToBottom();
    newestLineReached();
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
