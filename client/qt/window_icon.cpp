#include "window_icon.h"

#include <QDir>
#include <QString>

QIcon clientWindowIcon() {
    // Every size built into the program, lanchat-client-16.png ... -256.png.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"), QStringLiteral("lanchat-client-*.png"));
    for (const QString& name : sizes.entryList()) icon.addFile(sizes.filePath(name));
    return icon;
}
