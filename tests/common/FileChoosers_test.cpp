// The open and save file choosers: the common dialog's filter in the chooser's form, the picker a test puts
// in place, and nothing shown (a cancel) in a scripted session without one.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "common/CommonHelpers.h"

namespace {

// Keeps what the picker was given, apart from the parent widget, so that it can be checked after
// the chooser has returned.
struct PickerCall
{
    FileChooserMode mode = FileChooserMode::Open;
    QString title;
    QString start;
    QString filter;
};

class FileChoosersTest : public ::testing::Test
{
protected:
    // The prompter is shared between tests, and a picker may hold a reference to a local of the
    // test that set it, so it must not outlive that test.
    void TearDown() override { testsupport::prompts().setFilePicker({}); }
};

} // namespace

TEST_F(FileChoosersTest, CommonDialogFiltersMatchBothLetterCases)
{
    struct Case
    {
        const char *name;
        QString filter;
        QString expected;
    };
    // Each pattern is given in upper and lower case, plus its own spelling if that is neither:
    // "*.ini" yields two forms, "*.Idx" three. "*.*" becomes "*", and patterns already in the
    // description are replaced, not repeated.
    const Case cases[] = {
        {"a description with its own patterns, then every file", "Ini Files (*.ini)|*.ini|All Files (*.*)|*.*",
         "Ini Files (*.INI *.ini);;All Files (*)"},
        {"several patterns in one entry", "Text (*.txt;*.htm)|*.txt;*.htm", "Text (*.TXT *.txt *.HTM *.htm)"},
        {"a description without patterns", "Index files|*.Idx", "Index files (*.IDX *.idx *.Idx)"},
        {"the chooser's own form passes unchanged", "Ini Files (*.ini *.INI)", "Ini Files (*.ini *.INI)"},
        {"an empty filter", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileChooserFilter(c.filter), c.expected);
    }
}

TEST_F(FileChoosersTest, ThePickerGetsTheModeStartAndFilter)
{
    QList<PickerCall> calls;
    // Answers an open with a path and a save with an empty string, which stands for a cancel.
    testsupport::prompts().setFilePicker([&calls](QWidget *, FileChooserMode mode, const QString &title, const QString &start,
                           const QString &filter) {
        calls.append({mode, title, start, filter});
        return mode == FileChooserMode::Open ? QStringLiteral("/srv/wire/NEWS.INI") : QString();
    });
    EXPECT_EQ(ChooseOpenFile(nullptr, "Select Index File", "/srv/wire", "Ini Files (*.ini)|*.ini"),
              "/srv/wire/NEWS.INI");
    EXPECT_EQ(ChooseSaveFile(nullptr, "Save As", "", "All Files (*.*)|*.*"), "") << "cancelled";
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].mode, FileChooserMode::Open);
    EXPECT_EQ(calls[0].title, "Select Index File");
    EXPECT_EQ(calls[0].start, "/srv/wire");
    // The picker receives the converted filter, not the one the caller passed.
    EXPECT_EQ(calls[0].filter, "Ini Files (*.INI *.ini)");
    EXPECT_EQ(calls[1].mode, FileChooserMode::Save);
    EXPECT_EQ(calls[1].start, QDir::homePath()) << "an empty start is the home folder";
}

TEST_F(FileChoosersTest, ScriptedWithoutAPickerShowsNothing)
{
    // No picker is set here, so the empty result has to come back without a dialog that would wait
    // for a user.
    EXPECT_EQ(ChooseOpenFile(nullptr, "Open", "/tmp", "*.ini"), "");
    EXPECT_EQ(ChooseSaveFile(nullptr, "Save", "/tmp/a.ini", "*.ini"), "");
}
