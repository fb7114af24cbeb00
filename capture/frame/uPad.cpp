/*
 * Keeps an ordered list of media items and shows it, one row for each item. Row i of lstItems
 * stands for m_items[i], so RefreshDisplay has to follow a change to the items before rows are
 * used again. A batch is a run of AddItem calls closed by EndAddItems, which raises ItemsChanged
 * once for all of them.
 */
#include "capture/frame/uPad.h"

#include "platform/playout/PlaySysAudio.h"
#include "common/ColourValue.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

uPad::uPad(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ctlPad"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lstItems = new QListWidget(this);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    MakeSelectionReadable(lstItems);
    layout->addWidget(lstItems, 1);
    auto *commands = new QHBoxLayout;
    cmdAddCart = new QPushButton(QStringLiteral("&Add Cart..."), this);
    cmdAddCart->setObjectName(QStringLiteral("cmdAddCart"));
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    commands->addWidget(cmdAddCart);
    commands->addWidget(cmdRemove);
    commands->addStretch(1);
    layout->addLayout(commands);

    connect(cmdAddCart, &QPushButton::clicked, this, &uPad::RequestCart);
    connect(cmdRemove, &QPushButton::clicked, this, [this] {
        // The row is -1 when none is current, and the upper check covers a display that is out of
        // step with m_items.
        const int row = lstItems->currentRow();
        if (row < 0 || row >= m_items.size())
            return;
        m_items.removeAt(row);
        RefreshDisplay();
        emit ItemsChanged();
    });
    connect(lstItems, &QListWidget::itemActivated, this, [this](QListWidgetItem *entry) {
        const int row = lstItems->row(entry);
        if (row >= 0 && row < m_items.size())
            emit ItemActivated(m_items[row]->MediaId());
    });
}

uPad::~uPad() = default;

// Neither redraws nor signals. At the top each item goes before the last, so adding A and then B
// gives B, A.
void uPad::AddItem(const std::shared_ptr<PlayoutMediaItem> &item, bool atTop)
{
    if (!item)
        return;
    if (atTop)
        m_items.prepend(item);
    else
        m_items.append(item);
    m_adding = true;
}

// Does nothing when no item was added since the last call, so an empty batch raises no signal.
void uPad::EndAddItems()
{
    if (!m_adding)
        return;
    m_adding = false;
    emit ItemsChanged();
}

void uPad::RefreshDisplay()
{
    lstItems->clear();
    for (const std::shared_ptr<PlayoutMediaItem> &item : m_items)
        lstItems->addItem(item->MediaId() + QStringLiteral("  ") + item->Title());
}

// Positions count from 1: Item(1) is m_items[0], while 0 or a position past the end gives null.
std::shared_ptr<PlayoutMediaItem> uPad::Item(int position) const
{
    return position >= 1 && position <= m_items.size() ? m_items[position - 1] : nullptr;
}

void uPad::RequestCart()
{
    QString reference;
    // The receiver fills in the reference during the emit, so it must be connected directly.
    // Leaving it empty cancels the request.
    emit CartWanted(reference);
    if (reference.isEmpty() || !m_audio)
        return;
    if (std::shared_ptr<PlayoutMediaItem> item = m_audio->GetMediaItem(reference)) {
        AddItem(item, false);
        EndAddItems();
        RefreshDisplay();
    }
}
