/*
 * Makes four line edits behave as one address box. Typed digits reach onFieldEdited, which limits
 * the number and steps on after the third digit; keys that concern more than one field are caught
 * earlier, in eventFilter, before the field sees them. Both change fields through moveToField. The
 * address is stored nowhere but in the fields' texts: text() builds it from them on each call and
 * setText() writes them.
 */
#include "ipv4_input.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

constexpr int FIELD_MAX_DIGITS = 3;
constexpr int FIELD_MAX_VALUE = 255;

// An empty field gives 0 and leading zeros vanish, so "007" gives 7. The validator admits at most
// three digits, 0 to 9, so the result cannot exceed 999.
int fieldValue(const QLineEdit* field) {
    int value = 0;
    for (const QChar c : field->text()) {
        value = value * 10 + c.digitValue();
    }
    return value;
}

}   // namespace

Ipv4Input::Ipv4Input(QWidget* parent) : QWidget(parent) {
    // Drawn as one edit box (paintEvent) with borderless fields inside.
    setFocusPolicy(Qt::StrongFocus);

    // The four fields share this validator. It accepts an empty text, so a field can be cleared,
    // and also 256 to 999, which onFieldEdited and text() bring down to 255.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(FIELD_MAX_DIGITS);
        field->setValidator(digits);
        // Only the first field is a Tab stop: Tab leaves the input as a whole.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        field->installEventFilter(this);
        // textEdited comes from the user's edits only; a setText() on the field neither corrects
        // the number nor moves the focus.
        connect(field, &QLineEdit::textEdited, this, [this, i] { onFieldEdited(i); });
        fields_[i] = field;
        if (i + 1 < FIELD_COUNT) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            dots_[i] = dot;
        }
    }
    setFocusProxy(fields_[0]);
}

QString Ipv4Input::text() const {
    QString dotted;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        if (i > 0) {
            dotted += QLatin1Char('.');
        }
        dotted += QString::number(std::min(fieldValue(fields_[i]), FIELD_MAX_VALUE));
    }
    return dotted;
}

void Ipv4Input::setText(const QString& dotted) {
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < FIELD_COUNT; ++i) {
        QString part = i < parts.size() ? parts[i] : QString();
        int position = 0;
        if (fields_[i]->validator()->validate(part, position) != QValidator::Acceptable) {
            part.clear();
        }
        fields_[i]->setText(part);
    }
}

void Ipv4Input::onFieldEdited(int index) {
    QLineEdit* field = fields_[index];
    // A field never shows more than 255: a larger number is corrected at once.
    if (fieldValue(field) > FIELD_MAX_VALUE) {
        // This puts the cursor at the end, so typing 300 leaves 255 with the cursor at 3, and the
        // step to the next field below still happens.
        field->setText(QString::number(FIELD_MAX_VALUE));
    }
    // The cursor has to be at the end as well: a 3 typed into the middle of "12" makes "132" with
    // the cursor at 2, and the focus stays while the user edits there.
    if (field->text().size() == FIELD_MAX_DIGITS && field->cursorPosition() == FIELD_MAX_DIGITS) {
        moveToField(index + 1);
    }
}

void Ipv4Input::moveToField(int index) {
    // Callers may ask for the field after the last one: a third digit or a dot in the fourth field
    // then leaves the focus where it is.
    if (index < 0 || index >= FIELD_COUNT) {
        return;
    }
    fields_[index]->setFocus(Qt::OtherFocusReason);
    fields_[index]->selectAll();
}

// Returning true keeps the key from the field; false lets the field handle it as usual.
bool Ipv4Input::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    int index = 0;
    while (index < FIELD_COUNT && fields_[index] != watched) {
        ++index;
    }
    if (index == FIELD_COUNT) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = fields_[index];
    // A pasted dotted address fills all four fields at once.
    if (key->matches(QKeySequence::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        // Three dots mark a whole address. Any other text goes to the field's own paste, under its
        // validator and length limit.
        if (pasted.count(QLatin1Char('.')) == FIELD_COUNT - 1) {
            setText(pasted);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // '.' in an empty field stays there, as nothing has been typed yet.
        if (!field->text().isEmpty()) {
            moveToField(index + 1);
        }
        return true;
    case Qt::Key_Backspace:
        if (field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0) {
            moveToField(index - 1);
            // moveToField selects the whole number; end(false) drops that selection, so the next
            // Backspace removes one digit and not all of them. This key press itself deletes
            // nothing.
            fields_[index - 1]->end(false);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (field->cursorPosition() == field->text().size() && index + 1 < FIELD_COUNT) {
            moveToField(index + 1);
            fields_[index + 1]->home(false);
            return true;
        }
        break;
    case Qt::Key_Left:
        if (field->cursorPosition() == 0 && index > 0) {
            moveToField(index - 1);
            fields_[index - 1]->end(false);
            return true;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab from any field leaves the whole input, not the next field.
        fields_[0]->setFocus(Qt::OtherFocusReason);
        // False hands the key on, so Qt's usual Tab handling starts from the first field.
        return false;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Ipv4Input::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFields();
}

void Ipv4Input::layoutFields() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 1;
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int dotWidth = fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2;
    // Whole pixels only; the rest stays free at the right edge. With 200 pixels inside and dots of
    // 5, each field gets (200 - 15) / 4 = 46 and one pixel is left over.
    const int fieldWidth = (inner.width() - dotWidth * (FIELD_COUNT - 1)) / FIELD_COUNT;
    int x = inner.left();
    for (int i = 0; i < FIELD_COUNT; ++i) {
        fields_[i]->setGeometry(x, inner.top(), fieldWidth, inner.height());
        x += fieldWidth;
        if (i + 1 < FIELD_COUNT) {
            dots_[i]->setGeometry(x, inner.top(), dotWidth, inner.height());
            x += dotWidth;
        }
    }
}

void Ipv4Input::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    // The focus sits in one of the inner fields, so the box is drawn as focused when any of its
    // descendants has it.
    if (hasFocus() || isAncestorOf(QApplication::focusWidget())) {
        frame.state |= QStyle::State_HasFocus;
    }
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
}
