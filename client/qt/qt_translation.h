// Qt's own texts in the client's dialogs (the context menu of the input fields,
// the standard buttons of message boxes) in Russian, like the rest of the interface,
// whatever the locale of the session.
#pragma once

class QCoreApplication;
class QTranslator;

// Loads Qt's Russian translation from Qt's translations folder and installs it.
// Returns the translator (owned by `application`), or nullptr when the translation
// is not installed on this system; the texts then stay as Qt has them.
QTranslator* installRussianQtTranslation(QCoreApplication& application);
