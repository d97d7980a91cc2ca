/*
 * Loads Qt's Russian texts and installs them for the application, or leaves no translator behind
 * when either step fails.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator* installRussianQtTranslation(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    // qtbase holds the widgets' texts; "qtbase_ru_RU", then "qtbase_ru" is tried.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Reached when loading failed, in which case installing was not tried, or when installing
        // failed. Deleted now, as it would otherwise stay with the application until the end.
        delete translator;
        return nullptr;
    }
    return translator;
}
