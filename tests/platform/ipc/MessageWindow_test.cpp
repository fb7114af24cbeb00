// Message windows within one program: registration, lookup, liveness and delivery. The cross-program
// cases are in tests/capture/frame/CopyDataMessage_test.cpp.
#include "platform/ipc/MessageHub.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/WindowMessages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The mask drops the file type bits and keeps the permission bits with setuid, setgid and sticky.
// The struct starts zeroed, so a failed stat gives 0, which equals none of the modes expected
// here.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(MessageWindowRegistry, WindowsHaveDistinctHandlesInAPrivateFolder)
{
    const QString folder = platform::messageFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Access for the owner alone: other users can neither list the folder nor reach the sockets in
    // it.
    EXPECT_EQ(modeOf(folder), 0700u);

    platform::MessageWindow first(QStringLiteral("One"));
    // A window without a caption still gets a handle and can be sent to; it just cannot be looked
    // up by caption.
    platform::MessageWindow second;
    EXPECT_GT(first.handle(), 0);
    EXPECT_GT(second.handle(), 0);
    EXPECT_NE(first.handle(), second.handle());
    EXPECT_TRUE(platform::isWindow(first.handle()));
    EXPECT_TRUE(QFileInfo(platform::MessageHub::socketPath(first.handle())).path() == folder);
    // Valid handles are above 0, which leaves 0 free to mean "no window" in findWindow and in a
    // window that could not register.
    EXPECT_FALSE(platform::isWindow(0));
    EXPECT_FALSE(platform::isWindow(-3));
}

TEST(MessageWindowRegistry, ClosedWindowIsGoneWithItsRegistration)
{
    // Kept outside the inner scope so that the number can still be tried after its window is gone.
    qint32 handle = 0;
    {
        platform::MessageWindow window(QStringLiteral("Short-lived"));
        handle = window.handle();
        ASSERT_TRUE(platform::isWindow(handle));
    }
    EXPECT_FALSE(platform::isWindow(handle));
    // Both files of a window, its socket and its caption, have to go with it; a caption left alone
    // would keep a dead name around.
    EXPECT_FALSE(QFileInfo::exists(platform::MessageHub::socketPath(handle)));
    EXPECT_FALSE(QFileInfo::exists(platform::MessageHub::captionPath(handle)));
    EXPECT_EQ(platform::findWindow(QStringLiteral("Short-lived")), 0);
    // Sending to a closed window fails by its result and does not need a check with isWindow
    // first.
    EXPECT_FALSE(platform::sendCopyData(handle, {4, 1, "x"}, 0).delivered);
    EXPECT_FALSE(platform::sendNullMessage(handle, 100));
}

TEST(MessageWindowRegistry, LookupTakesTheFirstWindowOfExactlyThatCaption)
{
    // Held by pointer so that it can be closed in mid-test, while the window made after it lives
    // on.
    auto older = std::make_unique<platform::MessageWindow>(QStringLiteral("Quensor Pagewick v4"));
    platform::MessageWindow newer(QStringLiteral("Quensor Pagewick v4"));
    platform::MessageWindow other(QStringLiteral("Chirpmole By Corvane"));

    EXPECT_EQ(platform::findWindow(QStringLiteral("Quensor Pagewick v4")), older->handle());
    EXPECT_EQ(platform::findWindow(QStringLiteral("Chirpmole By Corvane")), other.handle());
    // Captions are compared exactly, letter case included, unlike the names in an INI file.
    EXPECT_EQ(platform::findWindow(QStringLiteral("QUENSOR PAGEWICK V4")), 0);
    EXPECT_EQ(platform::findWindow(QString()), 0);

    older.reset();
    EXPECT_EQ(platform::findWindow(QStringLiteral("Quensor Pagewick v4")), newer.handle());

    // This window was made after newer, so although it now bears the same caption, newer is still
    // found first.
    other.setCaption(QStringLiteral("Quensor Pagewick v4"));
    EXPECT_EQ(platform::findWindow(QStringLiteral("Chirpmole By Corvane")), 0);
    EXPECT_EQ(platform::findWindow(QStringLiteral("Quensor Pagewick v4")), newer.handle())
        << "a new caption keeps the window's place in the lookup order";
}

TEST(MessageWindowRegistry, RegistrationLeftBehindIsSkippedAndRemoved)
{
    // What a program that was killed leaves: a socket file nobody listens on, and its caption.
    constexpr qint32 kHandle = 77;
    // A handle alone is enough to work out the socket and caption paths, so a registration can be
    // laid out by hand without a window.
    const QString socketPath = platform::MessageHub::socketPath(kHandle);
    const QByteArray native = QFile::encodeName(socketPath);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::copy(native.begin(), native.end(), address.sun_path);
    // bind creates the socket file. As listen is not called and closing the descriptor does not
    // remove the file, a dead socket stays behind.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(descriptor);
    QFile caption(platform::MessageHub::captionPath(kHandle));
    ASSERT_TRUE(caption.open(QIODevice::WriteOnly));
    // A caption file holds a number on its first line and the caption on the second. The caption
    // equals the live window's, so a lookup that trusted files alone could return 77.
    caption.write("1\nLeft behind");
    caption.close();

    platform::MessageWindow live(QStringLiteral("Left behind"));
    EXPECT_EQ(platform::findWindow(QStringLiteral("Left behind")), live.handle());
    // The dead registration must be cleared away by now, and not just passed over.
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    EXPECT_FALSE(QFileInfo::exists(caption.fileName()));
}

TEST(MessageWindowRegistry, FolderOpenToOthersIsNotUsed)
{
    const QString folder = platform::messageFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The mode is checked on each call: the same folder was accepted a moment ago and is refused
    // after the chmod.
    EXPECT_TRUE(platform::messageFolder().isEmpty());
    platform::MessageWindow window(QStringLiteral("Exposed"));
    // A window that cannot register is still built, but has handle 0 and cannot be found.
    EXPECT_EQ(window.handle(), 0);
    EXPECT_EQ(platform::findWindow(QStringLiteral("Exposed")), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // With the mode set back the folder is accepted again, which the tests that follow depend on.
    EXPECT_EQ(platform::messageFolder(), folder);
}

TEST(MessageWindowRegistry, EachSuiteHomeHasItsOwnFolder)
{
    const QString first = platform::messageFolder();
    // The old value is put back before the checks, so a failed check does not leave later tests
    // with the wrong home.
    const QByteArray home = qgetenv("QUENSOR_HOME");
    qputenv("QUENSOR_HOME", home + "/other");
    const QString second = platform::messageFolder();
    qputenv("QUENSOR_HOME", home);
    ::rmdir(QFile::encodeName(second).constData());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(platform::messageFolder(), first);
}

TEST(MessageWindowDelivery, WindowOfThisProgramGetsTheRecordUntouched)
{
    platform::MessageWindow window;
    platform::CopyDataRecord got;
    qint32 gotParam = 0;
    // The handler answers by writing to result, a reference, and the sender gets that value back
    // from sendCopyData.
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32 wParam, qint32 &result) {
        got = record;
        gotParam = wParam;
        result = -42;
    });
    struct Case
    {
        const char *name;
        platform::CopyDataRecord record;
        qint32 wParam;
    };
    // dwData, cbData and the bytes travel as three separate values: a count of -5 beside two bytes
    // must arrive as it is, neither corrected nor refused. The text with NULs needs its length of
    // 4 given, since QByteArray would otherwise stop at the first NUL and hold just "a".
    const Case cases[] = {
        {"counted text", {4, 3, QByteArray("abc")}, 9},
        {"bytes with NULs", {3, 4, QByteArray("a\0b\0", 4)}, -1},
        {"byte count that disagrees with the bytes", {7, -5, QByteArray("xy")}, 0},
        {"no bytes", {0, 0, QByteArray()}, 2147483647},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const platform::SendResult sent = platform::sendCopyData(window.handle(), row.record, row.wParam);
        EXPECT_TRUE(sent.delivered);
        EXPECT_EQ(sent.result, -42);
        EXPECT_EQ(got.dwData, row.record.dwData);
        EXPECT_EQ(got.cbData, row.record.cbData);
        EXPECT_EQ(got.lpData, row.record.lpData);
        EXPECT_EQ(gotParam, row.wParam);
    }
    EXPECT_TRUE(platform::sendNullMessage(window.handle(), 100));
}

TEST(MessageWindowDelivery, HandlerMayCloseItsOwnWindow)
{
    auto window = std::make_unique<platform::MessageWindow>(QStringLiteral("Self-closing"));
    // Copied first because the window no longer exists when the handle is checked at the end.
    const qint32 handle = window->handle();
    QObject::connect(window.get(), &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &, qint32, qint32 &result) {
        // The answer must outlive the window: the sender still has to get 3 although the handler
        // destroys the receiver before it returns.
        result = 3;
        window.reset();
    });
    EXPECT_EQ(platform::sendCopyData(handle, {4, 1, "x"}, 0).result, 3);
    EXPECT_FALSE(platform::isWindow(handle));
}

} // namespace
