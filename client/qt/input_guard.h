// Keeps an input to what one message (or one nickname) carries, as it is typed or
// pasted: characters that code page 1251 cannot hold are refused, and so is what
// goes beyond the input's byte limit; a tooltip at the input says why. Characters
// typed as a letter and a combining mark (dead keys) are put together first, so
// that "й" typed that way is one code page 1251 letter.
#pragma once

#include <QValidator>

#include <cstddef>

class QLineEdit;

class InputGuard : public QValidator {
    Q_OBJECT
public:
    // Watches `input` (and becomes its validator); maxBytes: 98 for a message, 49 for a nickname.
    InputGuard(QLineEdit* input, std::size_t maxBytes);

    State validate(QString& text, int& cursor) const override;

    // What the user was last told, for tests; empty when nothing was refused yet.
    QString lastRefusal() const { return lastRefusal_; }

private:
    void tell(const QString& text) const;

    QLineEdit* input_;
    std::size_t maxBytes_;
    mutable QString lastRefusal_;
};
