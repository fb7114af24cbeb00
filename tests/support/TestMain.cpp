// The main of every test program: a QApplication on the offscreen platform and a fresh, private
// $QUENSOR_HOME for this process, so that cases never see each other's registry, logs or files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/quensor-home.XXXXXX");
    if (!home.isValid())
        return 2;
    qputenv("QUENSOR_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
