// An IPv4 address input: four fields of 0 to 255 between fixed dots.
//
// text() is always dotted decimal; a field left empty counts as 0, so an
// untouched input reads "0.0.0.0". Typing '.' or a third digit moves the cursor
// on to the next field; Backspace in an empty field goes back to the one before.
// A dotted address pasted into any field fills all four.
// The whole input is one stop of the Tab key, like any other control.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <array>

class Ipv4Input : public QWidget {
    Q_OBJECT
public:
    static constexpr int FIELD_COUNT = 4;

    explicit Ipv4Input(QWidget* parent = nullptr);

    // The address in dotted decimal, "0.0.0.0" when nothing was entered.
    QString text() const;

    // Sets the fields from dotted decimal text; missing or bad parts become empty.
    void setText(const QString& dotted);

    QLineEdit* field(int index) const { return fields_[index]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onFieldEdited(int index);
    void moveToField(int index);
    void layoutFields();

    std::array<QLineEdit*, FIELD_COUNT> fields_{};
    std::array<QWidget*, FIELD_COUNT - 1> dots_{};
};
