// Qt's own texts speak Russian once the translation is installed.
#include "qt_translation.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the user reads of Qt's own: an input field's context menu, standard buttons.
QStringList qtTexts() {
    QStringList texts;
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    // "OK" is "OK" in Russian as well.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    for (const QAbstractButton* button : buttons.buttons()) {
        texts << button->text();
    }
    return texts;
}

TEST(QtTranslationTest, InputMenusAndStandardButtonsSpeakRussian) {
    const QStringList english = qtTexts();
    ASSERT_GE(english.size(), 8) << english.join(" | ").toStdString();

    QTranslator* translator = installRussianQtTranslation(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Russian translation (qtbase_ru.qm) is not installed";
    const QStringList russian = qtTexts();
    QCoreApplication::removeTranslator(translator);
    delete translator;

    ASSERT_EQ(russian.size(), english.size());
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (qsizetype i = 0; i < russian.size(); ++i) {
        EXPECT_TRUE(russian[i].contains(cyrillic))
            << "\"" << english[i].toStdString() << "\" became \"" << russian[i].toStdString() << "\"";
    }
}

}   // namespace
