#include "input_guard.h"

#include "input_rules.h"

#include <QLineEdit>
#include <QToolTip>

InputGuard::InputGuard(QLineEdit* input, std::size_t maxBytes) : QValidator(input), input_(input), maxBytes_(maxBytes) {
    input->setValidator(this);
}

QValidator::State InputGuard::validate(QString& text, int& cursor) const {
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed != text) {
        cursor = static_cast<int>(text.left(cursor).normalized(QString::NormalizationForm_C).size());
        text = composed;
    }
    std::u16string units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    const inputrules::Fit fit = inputrules::fitInput(units.data(), units.size(), static_cast<std::size_t>(cursor),
                                                     maxBytes_);
    if (fit.refusal != inputrules::Refusal::None) {
        text = QString::fromUtf16(units.data(), static_cast<qsizetype>(fit.length));
        cursor = static_cast<int>(fit.cursor);
        char message[128];
        inputrules::refusalMessage(fit, maxBytes_, message, sizeof message);
        tell(QString::fromUtf8(message));
    }
    return Acceptable;
}

void InputGuard::tell(const QString& text) const {
    lastRefusal_ = text;
    // Below the input, where the eye is while typing.
    const QPoint below = input_->mapToGlobal(QPoint(0, input_->height()));
    QToolTip::showText(below, text, input_);
}
