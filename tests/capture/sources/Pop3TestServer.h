/*
 * Runs a throwaway POP3 server as a Python child process, builds the mails it serves and drives a
 * uPop3 control against it. The spool folder is the state both sides share: addMail() writes a
 * file, the server lists it under its file name, and a deletion takes the file away again, which
 * spoolMails() shows. A test starts the server on a spool, points its control at the port the
 * server reports, and then runs checks that wait in the event loop. The mail builders return raw
 * MIME bytes that can go straight into the spool.
 */
#pragma once

#include "LoopbackServer.h"
#include "WaitUntil.h"

#include "capture/sources/mail/uPop3.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <memory>

namespace pop3test {

// A small POP3 server on 127.0.0.1 over a spool folder: every file is one mail, its name the mail's
// unique id, listed in name order. Deletions take effect at QUIT. With refuseDeletions every DELE is
// answered with an error.
inline const char *kPop3Server = R"(
import os, socketserver, sys
spool, user, password, refuse = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
class Handler(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write(line + b"\r\n")
    def handle(self):
        names = None
        deleted = set()
        given = None
        self.send(b"+OK test POP3 ready")
        for raw in self.rfile:
            words = raw.strip().split(b" ")
            command, args = words[0].upper(), words[1:]
            if command == b"CAPA":
                self.send(b"+OK"); self.send(b"USER"); self.send(b"UIDL"); self.send(b".")
            elif command == b"USER":
                given = args[0].decode() if args else ""
                self.send(b"+OK")
            elif command == b"PASS":
                if given == user and b" ".join(args).decode() == password:
                    names = sorted(os.listdir(spool))
                    self.send(b"+OK logged in")
                else:
                    self.send(b"-ERR [AUTH] Authentication failed.")
            elif command == b"QUIT":
                for n in deleted:
                    os.remove(os.path.join(spool, names[n - 1]))
                self.send(b"+OK bye")
                return
            elif names is None:
                self.send(b"-ERR log in first")
            elif command == b"UIDL" and not args:
                self.send(b"+OK")
                for i, n in enumerate(names, 1):
                    if i not in deleted:
                        self.send(b"%d %s" % (i, n.encode()))
                self.send(b".")
            elif command in (b"STAT", b"NOOP", b"RSET"):
                self.send(b"+OK %d 0" % len(names))
            elif command == b"LIST" and not args:
                self.send(b"+OK")
                for i, n in enumerate(names, 1):
                    if i not in deleted:
                        self.send(b"%d %d" % (i, os.path.getsize(os.path.join(spool, n))))
                self.send(b".")
            elif command in (b"RETR", b"DELE", b"LIST") and args and args[0].isdigit() and 0 < int(args[0]) <= len(names):
                n = int(args[0])
                if command == b"DELE":
                    if refuse:
                        self.send(b"-ERR deletion refused")
                    else:
                        deleted.add(n); self.send(b"+OK deleted")
                elif command == b"LIST":
                    self.send(b"+OK %d %d" % (n, os.path.getsize(os.path.join(spool, names[n - 1]))))
                else:
                    data = open(os.path.join(spool, names[n - 1]), "rb").read()
                    self.send(b"+OK")
                    for line in data.replace(b"\r\n", b"\n").split(b"\n"):
                        self.send(b"." + line if line.startswith(b".") else line)
                    self.send(b".")
            else:
                self.send(b"-ERR unknown")
socketserver.ThreadingTCPServer.allow_reuse_address = True
server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// The returned object stands for the running server. The spool is read anew at each login, so
// mails added after the start are listed in the next session, while one already logged in keeps
// the names it found.
inline std::unique_ptr<testsupport::LoopbackServer> startPop3Server(const QString &spool, const QString &user,
                                                                    const QString &password,
                                                                    bool refuseDeletions = false)
{
    // With "-c" Python puts the script's own arguments from sys.argv[1] on, so their order here
    // must match the script's first assignment: spool, user, password, refuse. The script binds
    // port 0, which lets the system choose a free port, and prints that number as its first line;
    // the pattern picks it up from there. "-u" keeps the output unbuffered.
    return std::make_unique<testsupport::LoopbackServer>(
        QStringList{QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kPop3Server), spool, user, password,
                    refuseDeletions ? QStringLiteral("1") : QStringLiteral("0")},
        QStringLiteral("^(\\d+)"));
}

// Puts one mail into the spool under its unique id.
inline void addMail(const QString &spool, const QString &uniqueId, const QByteArray &mime)
{
    // The id becomes a file name as well as a UIDL entry, so it must hold no slash and no space.
    // An id used before replaces that mail, since WriteOnly truncates the file.
    QFile file(spool + '/' + uniqueId);
    // A spool that can't be written to leaves no mail and gives no sign of it here; the test would
    // notice only by the mail not arriving.
    if (file.open(QIODevice::WriteOnly))
        file.write(mime);
}

// The mails still on the server. One that a check deletes stays in this list until its session has
// sent QUIT, because the server removes the files only then.
inline QStringList spoolMails(const QString &spool)
{
    // Sorted by name, so a test can compare the result with a fixed list.
    return QDir(spool).entryList(QDir::Files, QDir::Name);
}

// Subject and body go in as they are: a subject outside ASCII must come already encoded, and the
// body must be UTF-8 to agree with the header.
inline QByteArray plainMail(const QByteArray &subject, const QByteArray &body)
{
    // The empty line after Content-Type ends the headers; without it the body would be read as
    // more of them.
    return "From: Desk <desk@example.org>\r\nTo: news@example.org\r\nSubject: " + subject
           + "\r\nDate: Tue, 15 Dec 2026 10:30:00 +0000\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\n"
           + body + "\r\n";
}

// An attachment part of a multipart mail whose boundary is "XX", its data in base64.
inline QByteArray attachmentPart(const QByteArray &type, const QByteArray &name, const QByteArray &data)
{
    // Only the part itself is made. The caller writes the multipart header with boundary "XX"
    // before the first part and the closing "--XX--" after the last.
    return "--XX\r\nContent-Type: " + type + "\r\nContent-Disposition: attachment; filename=\"" + name
           + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + data.toBase64() + "\r\n";
}

// Runs the event loop until the control's check has ended, a minute at most; true when it ended.
inline bool waitForIdle(const uPop3 &control)
{
    // An Activity() of 0 counts as ended, so a control that has not begun a check gives true at
    // once. Call this only after Check().
    return testsupport::waitUntil([&control] { return control.Activity() == 0; }, 60000);
}

// One check of the control, carried to its end.
inline bool checkToTheEnd(uPop3 &control)
{
    // The check is started first, as waiting on an idle control would return without having seen
    // anything.
    control.Check();
    return waitForIdle(control);
}

} // namespace pop3test
