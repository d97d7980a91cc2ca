// Runs the dialog tests inside one QApplication, on the offscreen platform with a
// 1920x1080 screen unless another platform is asked for. The settings and data the dialogs keep go to a
// folder of the run's own, never to the user's.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir userFolders;
    if (!userFolders.isValid()) return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // A screen of a usual desktop's size: the offscreen one is 800x600 unless told,
        // smaller than the chat window's template, which would then be shrunk to fit.
        const QString config = userFolders.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1920, "height": 1080}]})") < 0)
            return 1;
        file.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
    qputenv("XDG_CONFIG_HOME", userFolders.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", userFolders.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
