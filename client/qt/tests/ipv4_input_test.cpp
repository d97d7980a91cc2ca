/*
 * Types into a real Ipv4Input, key by key or by pasting, and compares text() with the dotted
 * address expected. The typing cases come from a table; paste and setText have tests of their own.
 * Key events need a shown window with focus, so those tests first wait until the widget is
 * exposed.
 */
#include "ipv4_input.h"
#include "named_case.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct AddressCase : NamedCase {
    const char* keys;       // typed from the first field on; '<' is Backspace
    const char* expected;   // text() afterwards
};

// In "10011012013" each third digit moves on, giving 100, 110, 120 and 13. In "7...9" the 9 lands
// in the second field, so a dot typed in an empty field does not move on.
const AddressCase ADDRESS_CASES[] = {
    {"Untouched", "", "0.0.0.0"},
    {"Dotted", "192.168.1.20", "192.168.1.20"},
    {"ThreeDigitsMoveOn", "10011012013", "100.110.120.13"},
    {"PartlyFilled", "10.5", "10.5.0.0"},
    {"EmptyFieldsCountAsZero", "7...9", "7.9.0.0"},
    {"AboveTwoFiftyFiveIsCorrected", "300.999.1.2", "255.255.1.2"},
    {"LettersIgnored", "1a2b.x3", "12.3.0.0"},
    {"BackspaceGoesBack", "10.<<<4", "4.0.0.0"},
    {"ZerosEntered", "0.0.0.0", "0.0.0.0"},
};

class Ipv4InputTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Ipv4InputTest, TextIsDottedDecimal) {
    Ipv4Input input;
    input.resize(160, 24);
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    input.field(0)->setFocus();
    for (const char* key = GetParam().keys; *key != '\0'; ++key) {
        // Looked up again for each key, because typing can move the focus to another field.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (*key == '<') {
            QTest::keyClick(focus, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(focus, QString(QLatin1Char(*key)));
        }
    }
    EXPECT_EQ(input.text().toStdString(), GetParam().expected) << "typed: " << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(Typing, Ipv4InputTest, ::testing::ValuesIn(ADDRESS_CASES), caseName);

TEST(Ipv4InputText, PastedAddressFillsEveryField) {
    Ipv4Input input;
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    QGuiApplication::clipboard()->setText(" 10.20.30.40 ");
    // The paste goes into the third field, yet the address must fill all four from the first,
    // without the blanks around it.
    input.field(2)->setFocus();
    QTest::keyClick(input.field(2), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input.text(), "10.20.30.40");
}

TEST(Ipv4InputText, SetTextTakesOnlyValidFields) {
    Ipv4Input input;
    // A field that is no number becomes 0 and 256 is lowered to 255, while the valid fields beside
    // them are kept.
    input.setText("10.x.256.4");
    EXPECT_EQ(input.text(), "10.0.255.4");
    input.setText("");
    EXPECT_EQ(input.text(), "0.0.0.0");
}

}   // namespace
