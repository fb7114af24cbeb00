// A stand-in for the outside Twitter program, for the capture program's tests. It serves a message
// window under the Twitter program's caption and, from the folder it was copied into:
//   requests.log   gets one line per request received (the request text as it came)
//   tweets.txt     is read on every "AddFeed": lines "screen name TAB tweet id TAB has image TAB image
//                  file TAB text"; each tweet of the requested name with an id above the request's
//                  LastTweetID is sent as a "Tweet" message to NotifyHWND, once the request returned.
//   error.txt      when present, its text is sent as one "ErrorEmail" message after the first request.
// "Action=Quit" ends it; so does a minute without any request.
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "platform/ipc/MessageWindow.h"
#include "shared/CopyDataMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTimer>

namespace {

QString folderFile(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

QString pairOf(const QString &message, const char *key, const QString &value)
{
    return GeneralFunctions::AddParameter(message, QLatin1String(key), value);
}

QStringList tweetsFor(const QString &screenName, qint64 lastId, QSet<QString> &sent)
{
    QFile file(folderFile("tweets.txt"));
    QStringList messages;
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 5 || fields[0] != screenName || fields[1].toLongLong() <= lastId || sent.contains(fields[1]))
            continue;
        sent.insert(fields[1]);
        QString message = pairOf(QString(), "Reference", QStringLiteral("1"));
        message = pairOf(message, "DataType", QStringLiteral("Tweet"));
        message = pairOf(message, "ScreenName", fields[0]);
        message = pairOf(message, "TweetID", fields[1]);
        message = pairOf(message, "DatePosted", QStringLiteral("2024-05-02T10:00:00Z"));
        message = pairOf(message, "HasImage", fields[2]);
        message = pairOf(message, "ImageFilename", fields[3]);
        message = pairOf(message, "TweetText", QString(fields.mid(4).join(QLatin1Char('\t'))).replace('"', "{22}"));
        messages << message;
    }
    return messages;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    platform::MessageWindow window(QStringLiteral("Chirpmole By Corvane"));
    if (window.handle() == 0)
        return 3;
    QSet<QString> sent;
    bool errorSent = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(60000);
    QObject::connect(&idle, &QTimer::timeout, &application, &QCoreApplication::quit);
    idle.start();
    QObject::connect(&window, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32, qint32 &result) {
        idle.start();
        const QString request = GetCopyDataString(record);
        QFile log(folderFile("requests.log"));
        if (log.open(QIODevice::Append))
            log.write(request.toUtf8() + '\n');
        log.close();
        result = 1;
        const QString action = GetParameterValue(request, QStringLiteral("Action"));
        if (action == QLatin1String("Quit")) {
            QTimer::singleShot(0, &application, &QCoreApplication::quit);
            return;
        }
        const qint32 notify = GetParameterValue(request, QStringLiteral("NotifyHWND")).toInt();
        QStringList answers;
        if (action == QLatin1String("AddFeed"))
            answers = tweetsFor(GetParameterValue(request, QStringLiteral("ScreenName")),
                                GetParameterValue(request, QStringLiteral("LastTweetID")).toLongLong(), sent);
        QFile error(folderFile("error.txt"));
        if (!errorSent && error.open(QIODevice::ReadOnly)) {
            errorSent = true;
            answers << pairOf(pairOf(pairOf(QString(), "Reference", "1"), "DataType", "ErrorEmail"), "EmailBody",
                              QString::fromUtf8(error.readAll()).trimmed());
        }
        QTimer::singleShot(0, &application, [notify, answers, &window] {
            for (const QString &answer : answers)
                SendCopyData(notify, QString(), answer, window.handle());
        });
    });
    return application.exec();
}
