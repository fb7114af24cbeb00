/*
 * Passes the caller's own variables to direct listeners in turn, so later ones see earlier
 * changes.
 */
#include "newsmodel/iNewsWBXCallback.h"

iNewsWBXCallback::iNewsWBXCallback(QObject *parent)
    : QObject(parent)
{
}

void iNewsWBXCallback::Progress(double &Progress, QString &Filename, bool &CancelUpload)
{
    emit ProgressReported(Progress, Filename, CancelUpload);
}
