// The settings list control, offscreen: groups sharing a key, values as the user leaves them, and the
// change signal for clicks and Space but not for filling.
#include <gtest/gtest.h>

#include "common/uListSettings.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

struct ListSettingsItem
{
    const char *group;
    const char *groupCaption;
    const char *key;
    bool value;
};

// Two groups under "GENERAL", as the database settings' text list has them.
constexpr ListSettingsItem listSettingsItems[] = {
    {"GENERAL", "General story settings:", "Stories.ShowUsedInformation", false},
    {"STORYWARNINGS", "Warn when saving a story if:", "Stories.WarnNoBody", true},
    {"STORYWARNINGS", "Warn when saving a story if:", "Stories.WarnNoWebTitle", false},
    {"GENERAL", "When saving a story:", "Stories.StripEmptyEdgeParagraphs", true},
};

// Starts a new group whenever the caption differs from the item before it, so items of one group
// must stand next to each other in the table. The four items give three groups with one, two and
// one items.
void fillListSettings(uListSettings &list)
{
    list.Clear();
    QTreeWidgetItem *group = nullptr;
    QString caption;
    for (const ListSettingsItem &item : listSettingsItems) {
        // The caption decides, not the key: the first and last items both have "GENERAL" but
        // belong to different groups. The caption starts out empty, so the first item always makes
        // a group before AddItem needs one.
        if (caption != QLatin1String(item.groupCaption)) {
            caption = QLatin1String(item.groupCaption);
            group = list.AddGroup(QLatin1String(item.group), caption);
        }
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(list.AddItem(group, QLatin1String(item.key), QStringLiteral("caption"), item.value), nullptr);
    }
}

// Finds the row by the key kept in column 0 under Qt::UserRole. Unlike Value(), the comparison
// here is exact in letter case. Gives nullptr when no row has the key.
QTreeWidgetItem *listSettingsRow(uListSettings &list, const QString &key)
{
    for (int g = 0; g < list.topLevelItemCount(); ++g)
        for (int i = 0; i < list.topLevelItem(g)->childCount(); ++i)
            if (list.topLevelItem(g)->child(i)->data(0, Qt::UserRole).toString() == key)
                return list.topLevelItem(g)->child(i);
    return nullptr;
}

} // namespace

TEST(uListSettings, GroupsSharingAKeyKeepTheirOwnCaptionsAndItems)
{
    uListSettings list;
    // Connected before filling, so a signal raised by AddGroup or AddItem would be counted.
    QSignalSpy changes(&list, &uListSettings::ItemChanged);
    fillListSettings(list);
    EXPECT_EQ(changes.count(), 0) << "filling is no change";

    // GroupKey counts from 1 and topLevelItem from 0, so GroupKey(3) and topLevelItem(2) are the
    // same group.
    ASSERT_EQ(list.GroupCount(), 3);
    EXPECT_EQ(list.GroupKey(1), "GENERAL");
    EXPECT_EQ(list.GroupKey(3), "GENERAL");
    EXPECT_EQ(list.topLevelItem(0)->text(0), "General story settings:");
    EXPECT_EQ(list.topLevelItem(2)->text(0), "When saving a story:");
    EXPECT_EQ(list.topLevelItem(2)->childCount(), 1);
    for (const ListSettingsItem &item : listSettingsItems) {
        SCOPED_TRACE(item.key);
        EXPECT_EQ(list.Value(QLatin1String(item.key)), item.value);
    }
    EXPECT_TRUE(list.Value("stories.warnnobody")) << "keys ignore letter case";
    // An unknown key reads as false, just like an item that is off; HasItem and the result of
    // SetValue tell the two apart.
    EXPECT_FALSE(list.Value("No.Such.Item"));
    EXPECT_FALSE(list.SetValue("No.Such.Item", true));
    // An item needs a group to hang under; without one nothing is added.
    EXPECT_EQ(list.AddItem(nullptr, "Orphan", "caption", true), nullptr);

    list.Clear();
    EXPECT_EQ(list.GroupCount(), 0);
    EXPECT_FALSE(list.HasItem("Stories.WarnNoBody"));
}

TEST(uListSettings, UserChangesAreReadBackAndSignalled)
{
    uListSettings list;
    fillListSettings(list);
    list.resize(500, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changes(&list, &uListSettings::ItemChanged);

    // Space on the current item toggles it, as a click on its box does.
    QTreeWidgetItem *row = listSettingsRow(list, "Stories.ShowUsedInformation");
    ASSERT_NE(row, nullptr);
    list.setCurrentItem(row);
    list.setFocus();
    // The viewport passes a key it does not handle to its parent, the list, which has the current
    // item.
    QTest::keyClick(list.viewport(), Qt::Key_Space);
    EXPECT_TRUE(list.Value("Stories.ShowUsedInformation"));
    ASSERT_EQ(changes.count(), 1);
    // The signal carries the key and the new value; the item was filled as false, so the toggle
    // reports true.
    EXPECT_EQ(changes.at(0).at(0).toString(), "Stories.ShowUsedInformation");
    EXPECT_TRUE(changes.at(0).at(1).toBool());

    // A value set from code is signalled as well, provided it differs: this one goes from true to
    // false.
    EXPECT_TRUE(list.SetValue("Stories.StripEmptyEdgeParagraphs", false));
    EXPECT_FALSE(list.Value("Stories.StripEmptyEdgeParagraphs"));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes.at(1).at(1).toBool());

    // Both lines touch an item without changing its value. QTreeWidget reports a new text through
    // itemChanged too, so the control has to tell captions from check states.
    EXPECT_TRUE(list.SetValue("Stories.StripEmptyEdgeParagraphs", false));
    row->setText(0, "a new caption");
    EXPECT_EQ(changes.count(), 2) << "no change, no signal";
}
