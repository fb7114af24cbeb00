// The main window's close asked for during a mail check, on the embedded news database and on the
// server's: it is refused with a box that says why, the check files every mail once, and a restart files
// nothing again.
#include <gtest/gtest.h>

#include "../sources/MailSourceStation.h"

#include "capture/sources/frmSource.h"

#include <QTreeWidget>

#include <utility>

using namespace capturetest;

namespace {

class cCaptureProgramMailCheckCloseTest : public MailSourceStation<CaptureProgram>
{
};

} // namespace

TEST_P(cCaptureProgramMailCheckCloseTest, ACloseDuringAMailCheckWaitsForItsEndAndNothingIsFiledTwice)
{
    for (const char *id : {"c1", "c2", "c3"})
        pop3test::addMail(spool, id, pop3test::plainMail(QByteArray("Closing report ") + id, "A mail that arrives as the program closes."));
    frmSource *source = startProgram();
    ASSERT_TRUE(source);
    m_before = filed().size();
    // The close is asked for while the first mail is being filed (as its story joins the recent items):
    // it is refused, and the window stays to file the others.
    bool asked = false;
    QObject::connect(source->RecentItems()->model(), &QAbstractItemModel::rowsInserted, source, [&] {
        if (!std::exchange(asked, true))
            program.main().close();
    });
    EXPECT_TRUE(checkMailbox(source->Runner()));
    EXPECT_FALSE(program.finished());
    QStringList shown;
    for (const platform::PromptRecord &box : testsupport::prompts().shown())
        shown << box.text;
    EXPECT_TRUE(shown.join('\n').contains("finish processing the current Story/Index")) << shown.join('\n').toStdString();
    EXPECT_EQ(filed().size(), 3u);
    EXPECT_TRUE(pop3test::spoolMails(spool).isEmpty());
    ASSERT_TRUE(program.stop());

    // The next start files nothing again, though the server lists the mails once more.
    for (const char *id : {"c1", "c2", "c3"})
        pop3test::addMail(spool, id, pop3test::plainMail(QByteArray("Closing report ") + id, "A mail that arrives as the program closes."));
    ASSERT_TRUE(program.start());
    source = program.source(1);
    ASSERT_TRUE(source);
    EXPECT_TRUE(checkMailbox(source->Runner()));
    EXPECT_EQ(filed().size(), 3u);
}

INSTANTIATE_ON_ENGINES(cCaptureProgramMailCheckCloseTest);
