// The story list's properties: what setting each one does, and their bag.

#include "controls/storylist/StoryListProperties.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListModel.h"
#include "common/uWebBrowser.h"

#include <QFrame>
#include <QTableView>
#include <QTimer>

#include <cmath>

namespace {

// The property bag's names and defaults, in the order the bag is written.
const char *const kBagOrder[] = {"DoubleHeightRows", "ShowAuthors",     "ShowApprovedBy", "ShowUsed",
                                 "SortCategories",   "DisplayStories",  "DisplayAudio",   "DisplayBulletins",
                                 "AutoUpdate",       "AutoUpdateInterval", "UpdateOnItemChange",
                                 "DisplayPreview",   "DisplayNewItemButton", "BrowserMode", "WideMode"};

// Both ReadProperties and WriteProperties take their defaults from here, so a value left out on
// writing comes back the same on reading. A name not in the table gives an invalid QVariant.
QVariant bagDefault(const QString &name)
{
    static const QVariantMap defaults{
        {"DoubleHeightRows", false}, {"ShowAuthors", false},       {"ShowApprovedBy", false},
        {"ShowUsed", false},         {"SortCategories", true},     {"DisplayStories", true},
        {"DisplayAudio", true},      {"DisplayBulletins", true},   {"AutoUpdate", true},
        {"AutoUpdateInterval", 10000}, {"UpdateOnItemChange", true}, {"DisplayPreview", false},
        {"DisplayNewItemButton", true}, {"BrowserMode", false},    {"WideMode", true}};
    return defaults.value(name);
}

} // namespace

// Must run before any setter, since they reach the widgets and the other parts through this
// pointer. The context is not owned and has to outlive its use here.
void StoryListProperties::bindParts(StoryListContext &context)
{
    m_context = &context;
}

void StoryListProperties::notify(const QString &name)
{
    // The signal belongs to the list control, so listeners connect there and receive the
    // property's name, not its value.
    emit m_context->List().PropertyChanged(name);
}

// Properties -----------------------------------------------------------------------------------------

void StoryListProperties::SetDoubleHeightRows(bool DoubleHeightRows)
{
    // Setting the same value again does nothing and sends no notification.
    if (DoubleHeightRows == m_doubleHeightRows)
        return;
    m_doubleHeightRows = DoubleHeightRows;
    notify(QStringLiteral("DoubleHeightRows"));
    // The model puts the date on a second line of the title in this mode, so the grid's wrapping
    // and the model's flag are changed together.
    m_context->Ui().grdItems->setWordWrap(DoubleHeightRows);
    m_context->Ui().rows->setDoubleHeight(DoubleHeightRows);
    // While the properties are being loaded this is still false, so the setters skip the layout
    // work, and the loader lays the control out once at the end.
    if (m_propertiesLoaded) {
        m_context->Layout().SetColumnWidths();
        m_context->Filler().UpdateDisplay();
    }
}

void StoryListProperties::SetShowAuthors(bool ShowAuthors)
{
    if (ShowAuthors == m_showAuthors)
        return;
    // The field is set before the notification, so a listener that reads the property back sees
    // the new value.
    m_showAuthors = ShowAuthors;
    notify(QStringLiteral("ShowAuthors"));
    // Showing or hiding a column alters the room left for the others, so the widths are worked out
    // again, though not during loading.
    if (m_propertiesLoaded)
        m_context->Layout().SetColumnWidths();
}

void StoryListProperties::SetShowApprovedBy(bool ShowApprovedBy)
{
    if (ShowApprovedBy == m_showApprovedBy)
        return;
    m_showApprovedBy = ShowApprovedBy;
    notify(QStringLiteral("ShowApprovedBy"));
    if (m_propertiesLoaded)
        m_context->Layout().SetColumnWidths();
}

void StoryListProperties::SetShowUsed(bool ShowUsed)
{
    if (ShowUsed == m_showUsed)
        return;
    m_showUsed = ShowUsed;
    notify(QStringLiteral("ShowUsed"));
    if (m_propertiesLoaded)
        m_context->Layout().SetColumnWidths();
}

void StoryListProperties::SetSortCategories(bool SortCategories)
{
    // There is no test for an unchanged value or for loading here: each call notifies and updates
    // the category tree, so the tree must already be usable when the properties are loaded.
    m_sortCategories = SortCategories;
    notify(QStringLiteral("SortCategories"));
    m_context->Tree().UpdateCategories();
}

void StoryListProperties::SetAutoUpdate(bool AutoUpdate)
{
    // The wish to poll is kept even when a zero interval leaves the timer stopped, so the property
    // still reads as true.
    m_autoUpdate = AutoUpdate;
    // A zero interval would fire without pause: it means no polling.
    if (AutoUpdate && m_context->Ui().timerUpdateList->interval() > 0)
        m_context->Ui().timerUpdateList->start();
    else
        m_context->Ui().timerUpdateList->stop();
    notify(QStringLiteral("AutoUpdate"));
}

float StoryListProperties::AutoUpdateInterval() const
{
    // The timer counts in milliseconds and the property in seconds: 2500 reads back as 2.5.
    return float(m_context->Ui().timerUpdateList->interval() / 1000.0);
}

void StoryListProperties::SetAutoUpdateInterval(float AutoUpdateInterval)
{
    // NaN is turned into 0 first, because bounding would not reliably remove it and converting it
    // to int is undefined.
    double seconds = std::isnan(AutoUpdateInterval) ? 0.0 : double(AutoUpdateInterval);
    // Negative values become 0, which means no polling, and anything above a minute becomes 60.
    seconds = qBound(0.0, seconds, 60.0);
    // Rounded to the nearest millisecond: 2.5 gives 2500, while 0.0004 gives 0 and so stops the
    // polling.
    const int milliseconds = int(std::nearbyint(seconds * 1000.0));
    // Noted before the interval changes, so that a new interval restarts only a timer that was
    // already running. After a zero interval has stopped it, SetAutoUpdate has to be called to
    // start it again.
    const bool running = m_context->Ui().timerUpdateList->isActive();
    m_context->Ui().timerUpdateList->setInterval(milliseconds);
    if (milliseconds == 0)
        m_context->Ui().timerUpdateList->stop();
    else if (running)
        m_context->Ui().timerUpdateList->start();
    notify(QStringLiteral("AutoUpdateInterval"));
}

void StoryListProperties::SetDisplayPreview(bool DisplayPreview)
{
    m_displayPreview = DisplayPreview;
    // The page is emptied as the preview is hidden, so no old item is left in it when it is shown
    // again.
    if (!DisplayPreview)
        m_context->Ui().wbPreview->SetHTML(QString());
    m_context->Ui().wbPreview->setVisible(DisplayPreview);
    m_context->Ui().imgPreviewSep->setVisible(DisplayPreview);
    notify(QStringLiteral("DisplayPreview"));
    // The preview takes or gives back room, so the items area is laid out first and then the
    // current cell is entered again.
    if (m_propertiesLoaded) {
        m_context->Layout().picItems_Resize();
        m_context->Layout().grdItems_EnterCell();
    }
}

void StoryListProperties::SetDisplayLargeCategories(bool DisplayLargeCategories)
{
    m_displayLargeCategories = DisplayLargeCategories;
    if (!DisplayLargeCategories)
        m_context->Ui().wbPreview->SetHTML(QString());
    notify(QStringLiteral("DisplayLargeCategories"));
    // This changes the arrangement of the whole control, so the full resize runs rather than just
    // the column widths.
    if (m_propertiesLoaded)
        m_context->Layout().UserControl_Resize();
}

void StoryListProperties::SetWideMode(bool WideMode)
{
    // Unlike the preview setter, this one skips an unchanged value, which spares a full layout of
    // the control.
    if (WideMode == m_wideMode)
        return;
    m_wideMode = WideMode;
    notify(QStringLiteral("WideMode"));
    if (m_propertiesLoaded)
        m_context->Layout().UserControl_Resize();
}

void StoryListProperties::SetDisplayNewItemButton(bool DisplayNewItemButton)
{
    m_displayNewItemButton = DisplayNewItemButton;
    m_context->Ui().fraNewItems->setVisible(DisplayNewItemButton);
    // The button frame has just been shown or hidden, so the items area is laid out again before
    // listeners are told.
    if (m_propertiesLoaded)
        m_context->Layout().picItems_Resize();
    notify(QStringLiteral("DisplayNewItemButton"));
}

void StoryListProperties::SetDisplayStories(bool DisplayStories)
{
    // Only stored and announced: the rows already listed stay as they are until something else
    // refills the list.
    m_displayStories = DisplayStories;
    notify(QStringLiteral("DisplayStories"));
}

void StoryListProperties::SetDisplayAudio(bool DisplayAudio)
{
    m_displayAudio = DisplayAudio;
    notify(QStringLiteral("DisplayAudio"));
}

void StoryListProperties::SetDisplayBulletins(bool DisplayBulletins)
{
    m_displayBulletins = DisplayBulletins;
    notify(QStringLiteral("DisplayBulletins"));
}

void StoryListProperties::SetBrowserMode(bool BrowserMode)
{
    // Nothing is laid out or refilled here; other parts learn of the change from the notification
    // or by reading the property.
    m_browserMode = BrowserMode;
    notify(QStringLiteral("BrowserMode"));
}

// Property bag ---------------------------------------------------------------------------------------

void StoryListProperties::InitProperties()
{
    // The field is set directly, so this neither starts the timer nor notifies; SetAutoUpdate is
    // what starts polling.
    m_autoUpdate = true;
    SetAutoUpdateInterval(10000);
    SetDisplayPreview(false);
    SetDisplayStories(true);
    SetDisplayAudio(true);
    SetDisplayBulletins(true);
    SetUpdateOnItemChange(true);
    SetDisplayNewItemButton(true);
    SetBrowserMode(false);
    SetDoubleHeightRows(false);
    SetShowAuthors(false);
    SetShowApprovedBy(false);
    SetShowUsed(false);
    SetSortCategories(true);
    SetWideMode(true);
    // Raised only after the last setter, so that the layout runs once below with all values in
    // place instead of once for each property.
    m_propertiesLoaded = true;
    // A host may fill the list before the control is first shown: lay it out for its present size.
    m_context->Layout().UserControl_Resize();
}

void StoryListProperties::ReadProperties(const QVariantMap &Bag)
{
    // A name missing from the bag falls back to its default, so a bag holding only changed values
    // is enough to restore the rest.
    const auto read = [&Bag](const char *name) {
        const QString key = QString::fromLatin1(name);
        return Bag.value(key, bagDefault(key));
    };
    SetDoubleHeightRows(read("DoubleHeightRows").toBool());
    SetShowAuthors(read("ShowAuthors").toBool());
    SetShowApprovedBy(read("ShowApprovedBy").toBool());
    SetShowUsed(read("ShowUsed").toBool());
    SetSortCategories(read("SortCategories").toBool());
    SetDisplayStories(read("DisplayStories").toBool());
    SetDisplayAudio(read("DisplayAudio").toBool());
    SetDisplayBulletins(read("DisplayBulletins").toBool());
    // As in InitProperties, the wish is only recorded: the interval setter that follows restarts a
    // timer already running but never starts a stopped one.
    m_autoUpdate = read("AutoUpdate").toBool();
    SetAutoUpdateInterval(read("AutoUpdateInterval").toFloat());
    // Written straight to the field, so no notification is sent from here for this property.
    m_updateOnItemChange = read("UpdateOnItemChange").toBool();
    SetDisplayPreview(read("DisplayPreview").toBool());
    SetDisplayNewItemButton(read("DisplayNewItemButton").toBool());
    SetBrowserMode(read("BrowserMode").toBool());
    SetWideMode(read("WideMode").toBool());
    m_propertiesLoaded = true;
    // The setters above held back their layout work while loading for the first time, so the
    // control is laid out here for the values just read.
    m_context->Layout().UserControl_Resize();
}

QVariantMap StoryListProperties::WriteProperties() const
{
    // The names must match those in kBagOrder and bagDefault letter for letter, as the loop below
    // looks each one up by its text. A new property needs an entry in all three and a line in
    // ReadProperties.
    const QVariantMap values{{"DoubleHeightRows", m_doubleHeightRows},
                             {"ShowAuthors", m_showAuthors},
                             {"ShowApprovedBy", m_showApprovedBy},
                             {"ShowUsed", m_showUsed},
                             {"SortCategories", m_sortCategories},
                             {"DisplayStories", m_displayStories},
                             {"DisplayAudio", m_displayAudio},
                             {"DisplayBulletins", m_displayBulletins},
                             {"AutoUpdate", m_autoUpdate},
                             {"AutoUpdateInterval", AutoUpdateInterval()},
                             {"UpdateOnItemChange", m_updateOnItemChange},
                             {"DisplayPreview", m_displayPreview},
                             {"DisplayNewItemButton", m_displayNewItemButton},
                             {"BrowserMode", m_browserMode},
                             {"WideMode", m_wideMode}};
    QVariantMap bag;
    for (const char *name : kBagOrder) {
        const QString key = QString::fromLatin1(name);
        const QVariant value = values.value(key);
        const QVariant fallback = bagDefault(key);
        // The interval is a float here and an int among the defaults, so numbers are compared as
        // doubles rather than as QVariants of different types.
        const bool isDefault = fallback.typeId() == QMetaType::Bool ? value.toBool() == fallback.toBool()
                                                                    : value.toDouble() == fallback.toDouble();
        // ShowAuthors set to true differs from its default of false and is written; WideMode set
        // to true matches its default and is left out.
        if (!isDefault)
            bag.insert(key, value);
    }
    return bag;
}

