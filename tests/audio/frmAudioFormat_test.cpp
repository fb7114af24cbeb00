// The recording format chooser: a format loads into the controls and comes back as chosen, fields it does
// not show are kept, and the caller's format changes only after OK (or through a test's picker).
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "audio/AudioFormatClass.h"
#include "audio/frmAudioFormat.h"

#include <QComboBox>
#include <QLabel>

namespace {

class frmAudioFormatTest : public ::testing::Test
{
protected:
    // The picker sits in the shared prompter and would answer for later tests too. An empty
    // function removes it, even after a test that failed halfway.
    void TearDown() override { testsupport::prompts().setAudioFormatPicker({}); }
};

} // namespace

TEST_F(frmAudioFormatTest, FormatsRoundTripThroughTheControls)
{
    // The texts are compared whole, so each must be written just as FormatText gives it, with the
    // same fields in the same order.
    const QString formats[] = {
        "Type=2;Rate=44100;Channels=2;BitRate=128;Bits=16;Tag=1;WMAProfile=0;WMAProfileText=",
        "Type=2;Rate=22050;Channels=1;BitRate=128;Bits=16;Tag=17;WMAProfile=0;WMAProfileText=",
        "Type=4;Rate=48000;Channels=2;BitRate=192;Bits=16;Tag=0;WMAProfile=0;WMAProfileText=",
        "Type=32;Rate=32000;Channels=1;BitRate=256;Bits=16;Tag=0;WMAProfile=0;WMAProfileText=",
        // A rate and bit rate that the lists do not offer are kept as stored.
        "Type=8;Rate=24000;Channels=2;BitRate=80;Bits=16;Tag=0;WMAProfile=0;WMAProfileText=",
        "Type=16;Rate=44100;Channels=2;BitRate=64;Bits=16;Tag=0;WMAProfile=3;WMAProfileText=Voice",
    };
    for (const QString &text : formats) {
        SCOPED_TRACE(text.toStdString());
        AudioFormatClass format;
        format.SetFormatText(text);
        frmAudioFormat dialog;
        dialog.LoadFormat(format);
        EXPECT_EQ(dialog.lblDescription->text(), format.FormatDescription());
        AudioFormatClass back;
        // Starting from the same text lets fields without a control match as well, while a control
        // that returns another value still shows as a difference.
        back.SetFormatText(text);
        dialog.StoreFormat(back);
        EXPECT_EQ(back.FormatText(), text);
    }
}

TEST_F(frmAudioFormatTest, ControlsChangeTheFormatAndItsDescription)
{
    frmAudioFormat dialog;
    AudioFormatClass format;
    dialog.LoadFormat(format);
    EXPECT_FALSE(dialog.comboBitRate->isEnabled()) << "PCM has no bit rate";
    // Choosing an entry by code raises the same change signal as a person's choice, and that
    // updates the enabled state and description checked below.
    dialog.comboType->setCurrentIndex(dialog.comboType->findText("MP3"));
    // The search is by the number stored with the entry, not by its label.
    dialog.comboBitRate->setCurrentIndex(dialog.comboBitRate->findData(128));
    dialog.comboChannels->setCurrentIndex(0);
    EXPECT_TRUE(dialog.comboBitRate->isEnabled());
    EXPECT_FALSE(dialog.comboBits->isEnabled());
    // The 44100 Hz was never chosen here; it comes from the default format loaded at the start.
    EXPECT_EQ(dialog.lblDescription->text(), "MP3, 128 kbit/s, 44100 Hz, Mono");
    dialog.StoreFormat(format);
    EXPECT_EQ(format.FormatType(), 4);
    EXPECT_EQ(format.Channels(), 1);
}

TEST_F(frmAudioFormatTest, ChooseAudioFormatChangesOnlyWhenConfirmed)
{
    AudioFormatClass format;
    const QString before = format.FormatText();
    EXPECT_FALSE(ChooseAudioFormat(nullptr, format)) << "scripted without a picker: nothing shown";
    EXPECT_EQ(format.FormatText(), before);

    // The picker stands in for the window: it edits the format as text, in place, and its true
    // counts as OK. Only the type changes, to 4.
    testsupport::prompts().setAudioFormatPicker([](QWidget *, QString &formatText) {
        AudioFormatClass chosen;
        chosen.SetFormatText(formatText);
        chosen.SetFormatType(4);
        formatText = chosen.FormatText();
        return true;
    });
    // After a true answer the edited text must have reached the caller's format.
    EXPECT_TRUE(ChooseAudioFormat(nullptr, format));
    EXPECT_EQ(format.FormatType(), 4);
}
