// Runs the dialog tests inside one QApplication, on the offscreen platform
// unless another one is asked for. The settings and data the dialogs keep go to a
// folder of the run's own, never to the user's.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts as a first run: nothing remembered from the one before.
class FreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        QSettings(QStringLiteral("lanchat"), QStringLiteral("lanchat-client")).clear();
    }
};

}   // namespace

int main(int argc, char** argv) {
    QTemporaryDir userFolders;
    if (!userFolders.isValid()) return 1;
    // The offscreen platform's own screen is 800 x 600, narrower than the chat
    // window's template; since Qt 6.8 a restored window is fitted into its screen.
    // A desktop's screen keeps the dialogs as large as a user sees them.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString screens = userFolders.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080}]})") < 0)
            return 1;
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    }
    qputenv("XDG_CONFIG_HOME", userFolders.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", userFolders.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", userFolders.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return RUN_ALL_TESTS();
}
